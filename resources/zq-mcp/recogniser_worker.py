#!/usr/bin/env python3
"""The speech recogniser's own process, started by the speech service.

It holds sherpa-onnx's offline SenseVoice recogniser and keeps it loaded between
requests, loading again when the model files or the language change. The
library ends its process on some damaged model files, so it lives here: such a
file takes this process down, not the service.

The model is loaded once and serves every request at the same time: each window
is recognised on a thread of its own, and the library runs it on that thread
alone (one ONNX Runtime thread), so the service decides how many threads work
by how many windows it sends at once. The library's offline recogniser decodes
separate streams from several threads on one model; a new model is loaded only
once no window uses the old one.

Once started it says {"ready": true}. Requests come on standard input, one JSON line each, followed by `bytes` bytes
of 16 kHz mono 16-bit little-endian PCM; each gets one JSON line back, with the
request's `id`, in the order they finish. Both kinds name the model folder and
the language, so that each stands alone whatever was asked in between:
  {"op": "load", ...}                          -> {"loaded"}
  {"op": "recognise", ..., "use_itn"} + samples -> {"loaded", "text", "language"}
where "loaded" says whether the model was loaded for it. Any failure answers
{"error": text}.
"""

import ctypes
import json
import os
import re
import sys
import threading

import numpy as np

import sherpa_onnx_api as api
from speech_model import ModelError, ModelFiles, check_tokens

LIBRARY_FOLDER = "sherpa-onnx"
MAX_REQUEST_LINE = 64 * 1024
SPECIAL_TAG = re.compile(r"<\|[^|]*\|>")
LANGUAGE_TAG = re.compile(rb'^\{"lang": "<\|([A-Za-z]+)\|>"')


class LibraryError(Exception):
    """The recognition library cannot be used; the text says why, for the user."""


def library_path():
    """Beside the service scripts: <resources>/sherpa-onnx, wherever the application lives."""
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(os.path.dirname(here), LIBRARY_FOLDER, api.LIBRARY_NAME)


def load_library(path):
    try:
        library = ctypes.CDLL(path)
        api.bind(library)
    except (OSError, AttributeError) as error:
        raise LibraryError("语音识别库加载失败: %s" % error)
    version = (library.SherpaOnnxGetVersionStr() or b"").decode("utf-8", "replace")
    if version != api.LIBRARY_VERSION:
        raise LibraryError("语音识别库版本不符: 需要 %s，找到 %s (%s)" % (api.LIBRARY_VERSION, version, path))
    return library


def sense_voice_config(model, tokens, language, num_threads=1):
    """The recogniser's configuration: SenseVoice on the CPU, inverse text normalisation
    on, `num_threads` ONNX Runtime threads for each stream decoded."""
    config = api.OfflineRecognizerConfig()
    config.feat_config.sample_rate = 16000
    config.feat_config.feature_dim = 80
    config.model_config.sense_voice.model = os.fsencode(model)
    config.model_config.sense_voice.language = language.encode("ascii")
    config.model_config.sense_voice.use_itn = 1
    config.model_config.tokens = os.fsencode(tokens)
    config.model_config.num_threads = num_threads
    config.model_config.provider = b"cpu"
    config.decoding_method = b"greedy_search"
    return config


def clean_text(text):
    """The transcript without the model's language, emotion and event tags."""
    return SPECIAL_TAG.sub("", text)


class Recogniser:
    """The loaded model, shared by the windows being recognised: `hold` it for each
    one and `release` it after."""

    def __init__(self, path):
        self._path = path
        self._library = None
        self._handle = None
        self._key = None
        self._config = None  # its texts must live as long as the recogniser
        self._changed = threading.Condition()
        self._users = 0

    def library(self):
        if self._library is None:
            self._library = load_library(self._path)
        return self._library

    def _free(self):
        if self._handle:
            self._library.SherpaOnnxDestroyOfflineRecognizer(self._handle)
        self._handle = self._key = self._config = None

    def hold(self, models_dir, language):
        """The model loaded as asked, for one use; True when it was loaded for it.
        Another model or language waits until nobody uses the loaded one."""
        with self._changed:
            library = self.library()
            while True:
                try:
                    files = ModelFiles(models_dir)
                except ModelError:
                    if self._users == 0:
                        self._free()  # the model was removed: give its memory back
                    raise
                key = (files.identity, language)
                if key == self._key:
                    loaded = False
                    break
                if self._users == 0:
                    self._load(library, files, key)
                    loaded = True
                    break
                self._changed.wait()
            self._users += 1
            return loaded

    def release(self):
        with self._changed:
            self._users -= 1
            self._changed.notify_all()

    def _load(self, library, files, key):
        self._free()
        check_tokens(files.tokens)
        config = sense_voice_config(files.model, files.tokens, key[1])
        handle = library.SherpaOnnxCreateOfflineRecognizer(ctypes.byref(config))
        if not handle:
            raise ModelError("语音识别模型无法加载: %s" % files.model)
        self._handle, self._key, self._config = handle, key, config

    def recognise(self, pcm, use_itn):
        if not self._handle:
            raise ModelError("语音识别模型尚未加载")
        library = self._library
        samples = np.frombuffer(pcm, dtype="<i2").astype(np.float32) / 32768.0
        stream = library.SherpaOnnxCreateOfflineStream(self._handle)
        try:
            library.SherpaOnnxOfflineStreamSetOption(stream, b"use_itn", b"1" if use_itn else b"0")
            library.SherpaOnnxAcceptWaveformOffline(
                stream, 16000, samples.ctypes.data_as(ctypes.POINTER(ctypes.c_float)), len(samples))
            library.SherpaOnnxDecodeOfflineStream(self._handle, stream)
            return self._result(stream)
        finally:
            library.SherpaOnnxDestroyOfflineStream(stream)

    def _result(self, stream):
        library = self._library
        result = library.SherpaOnnxGetOfflineStreamResult(stream)
        try:
            text = (result.contents.text or b"").decode("utf-8", "replace") if result else ""
        finally:
            if result:
                library.SherpaOnnxDestroyOfflineRecognizerResult(result)
        # The detected language is the first field of the result's JSON form.
        described = library.SherpaOnnxGetOfflineStreamResultAsJson(stream)
        try:
            found = LANGUAGE_TAG.match(ctypes.string_at(described)) if described else None
        finally:
            if described:
                library.SherpaOnnxDestroyOfflineStreamResultJson(described)
        return {"text": clean_text(text), "language": found.group(1).decode("ascii") if found else ""}


def answer(request, payload, recogniser):
    """One request's reply; every failure is one too, so the service never waits in vain."""
    try:
        reply = {"loaded": recogniser.hold(request["models_dir"], request["language"])}
        try:
            if request["op"] == "recognise":
                reply.update(recogniser.recognise(payload, request["use_itn"]))
        finally:
            recogniser.release()
    except (LibraryError, ModelError) as error:
        reply = {"error": str(error)}
    except Exception as error:
        reply = {"error": "识别失败: %s" % error}
    reply["id"] = request.get("id")
    return reply


def serve(requests, replies, recogniser):
    """Reads requests until standard input ends; each is answered on a thread of its own."""
    writing = threading.Lock()

    def work(request, payload):
        line = json.dumps(answer(request, payload, recogniser), ensure_ascii=False).encode("utf-8") + b"\n"
        with writing:
            replies.write(line)
            replies.flush()

    while True:
        line = requests.readline(MAX_REQUEST_LINE)
        if not line:
            return 0
        request = json.loads(line)
        payload = requests.read(request.get("bytes", 0))
        threading.Thread(target=work, args=(request, payload), daemon=True).start()


def main():
    # The replies get a descriptor of their own; anything the library prints on
    # standard output then lands in standard error instead of among them.
    replies = os.fdopen(os.dup(1), "wb")
    os.dup2(2, 1)
    replies.write(b'{"ready": true}\n')
    replies.flush()
    return serve(sys.stdin.buffer, replies, Recogniser(library_path()))


if __name__ == "__main__":
    sys.exit(main())
