"""The speech service's side of the recogniser process (recogniser_worker.py):
started when first needed, asked one thing at a time, and started anew after
it died, so that one damaged model file costs one request and not the service.
"""

import json
import os
import subprocess
import sys
import threading

from service_runtime import log
from speech_model import ModelFiles

WORKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recogniser_worker.py")
MAX_REPLY_LINE = 1024 * 1024


class RecognitionError(Exception):
    """Recognition failed; the text says why, for the user."""


class RecogniserClient:
    def __init__(self, models_dir, worker=WORKER):
        self.models_dir = models_dir
        self._worker = worker
        self._lock = threading.Lock()
        self._process = None

    def _started(self):
        if self._process is None or self._process.poll() is not None:
            try:
                process = subprocess.Popen([sys.executable, self._worker], stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, close_fds=True)
            except OSError as error:
                raise RecognitionError("语音识别进程无法启动: %s" % error)
            if process.stdout.readline(MAX_REPLY_LINE) != b'{"ready": true}\n':
                process.kill()
                raise RecognitionError("语音识别进程无法启动 (退出码 %d)" % process.wait())
            self._process = process
        return self._process

    def _exchange(self, request, payload, died):
        """One request and its reply; `died` names the failure if the process ends meanwhile."""
        with self._lock:
            process = self._started()
            try:
                header = dict(request, bytes=len(payload))
                process.stdin.write(json.dumps(header).encode("utf-8") + b"\n")
                process.stdin.write(payload)
                process.stdin.flush()
                line = process.stdout.readline(MAX_REPLY_LINE)
            except (OSError, ValueError):
                line = b""
            if not line.endswith(b"\n"):
                process.kill()
                code = process.wait()
                self._process = None
                raise RecognitionError("%s (识别进程退出码 %d)" % (died, code))
        reply = json.loads(line)
        if "error" in reply:
            raise RecognitionError(reply["error"])
        if reply.get("loaded"):
            log("已加载语音识别模型 %s (语言 %s, %d 线程)" % (self.models_dir, request["language"], request["num_threads"]))
        return reply

    def _request(self, op, language, num_threads, **more):
        return dict(op=op, models_dir=self.models_dir, language=language, num_threads=num_threads, **more)

    def load(self, language, num_threads):
        """Loads the model unless it is loaded; ModelError when its files are missing."""
        files = ModelFiles(self.models_dir)
        self._exchange(self._request("load", language, num_threads), b"",
                       "语音识别模型无法加载，文件可能已损坏或不完整，请重新下载模型: %s" % files.model)

    def recognise(self, samples, language, num_threads, use_itn=True):
        """The text of one window of int16 samples, and the language the model heard."""
        reply = self._exchange(self._request("recognise", language, num_threads, use_itn=use_itn),
                               samples.tobytes(), "语音识别进程意外退出")
        return reply["text"], reply["language"]

    def close(self):
        with self._lock:
            if self._process is not None:
                self._process.kill()
                self._process.wait()
                self._process = None
