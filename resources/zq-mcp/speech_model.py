"""The SenseVoice files the application downloads, as the recogniser takes them:
`model.onnx` (else `model.int8.onnx`) and `tokens.txt` in the `sense-voice`
folder of the speech-model folder.
"""

import os

MODEL_FOLDER = "sense-voice"
MODEL_FILES = ("model.onnx", "model.int8.onnx")
TOKENS_FILE = "tokens.txt"
# A token list has some 25,000 short lines; anything much larger is not one.
MAX_TOKENS_BYTES = 16 * 1024 * 1024


class ModelError(Exception):
    """A model that cannot be used; the text says why, for the user."""


def models_dir_from_environment():
    """The speech-model folder the application named, else the one under the user's data root."""
    given = os.environ.get("PELMORA_ASR_MODELS_DIR")
    if given:
        return given
    data = os.environ.get("XDG_DATA_HOME", "")
    if not os.path.isabs(data):
        data = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "ZaliqoPelmora", "models", "asr")


class ModelFiles:
    """The files to load, with what identifies their current contents."""

    def __init__(self, models_dir):
        folder = os.path.join(models_dir, MODEL_FOLDER)
        self.model = next((os.path.join(folder, name) for name in MODEL_FILES
                           if os.path.isfile(os.path.join(folder, name))), None)
        self.tokens = os.path.join(folder, TOKENS_FILE)
        if self.model is None:
            raise ModelError("语音识别模型未安装: %s 中没有 %s" % (folder, " 或 ".join(MODEL_FILES)))
        if not os.path.isfile(self.tokens):
            raise ModelError("语音识别模型不完整: 缺少 %s" % self.tokens)
        # A download or a removal replaces the files, which changes this.
        self.identity = tuple(_identity(path) for path in (self.model, self.tokens))


def _identity(path):
    info = os.stat(path)
    return (path, info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns)


def check_tokens(path):
    """Raises ModelError when the token list is not lines of "<token> <id>" (or a
    bare id, the blank-space token): the library ends the process on such a file."""
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_TOKENS_BYTES + 1)
    except OSError as error:
        raise ModelError("无法读取词表 %s: %s" % (path, error.strerror or error))
    if len(data) > MAX_TOKENS_BYTES:
        raise ModelError("词表无效: %s 过大" % path)
    for number, line in enumerate(data.split(b"\n"), 1):
        fields = line.split()
        if fields and (len(fields) > 2 or not _is_id(fields[-1])):
            raise ModelError("词表无效: %s 第 %d 行" % (path, number))


def _is_id(field):
    digits = field[1:] if field[:1] in (b"-", b"+") else field
    return 0 < len(digits) <= 9 and digits.isdigit()
