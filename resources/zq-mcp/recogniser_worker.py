#!/usr/bin/env python3
"""The speech recogniser's own process, started by the speech service.

It holds sherpa-onnx's offline SenseVoice recogniser and keeps it loaded between
requests, loading again when the model files, the language or the thread count
change. The library ends its process on some damaged model files, so it lives
here: such a file takes this process down, not the service.

Once started it says {"ready": true}. Requests come on standard input, one JSON line each, followed by `bytes` bytes
of 16 kHz mono 16-bit little-endian PCM; each gets one JSON line back. Both
kinds name the model folder, the language and the thread count, so that each
stands alone whatever was asked in between:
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


def sense_voice_config(model, tokens, language, num_threads):
    """The recogniser's configuration: SenseVoice on the CPU, inverse text normalisation on."""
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
    def __init__(self, path):
        self._path = path
        self._library = None
        self._handle = None
        self._key = None
        self._config = None  # its texts must live as long as the recogniser

    def library(self):
        if self._library is None:
            self._library = load_library(self._path)
        return self._library

    def free(self):
        if self._handle:
            self._library.SherpaOnnxDestroyOfflineRecognizer(self._handle)
        self._handle = self._key = self._config = None

    def load(self, models_dir, language, num_threads):
        """Loads the model unless it is loaded as asked; True when it loaded it now."""
        library = self.library()
        try:
            files = ModelFiles(models_dir)
        except ModelError:
            self.free()  # the model was removed: give its memory back
            raise
        key = (files.identity, language, num_threads)
        if key == self._key:
            return False
        self.free()
        check_tokens(files.tokens)
        config = sense_voice_config(files.model, files.tokens, language, num_threads)
        handle = library.SherpaOnnxCreateOfflineRecognizer(ctypes.byref(config))
        if not handle:
            raise ModelError("语音识别模型无法加载: %s" % files.model)
        self._handle, self._key, self._config = handle, key, config
        return True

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


def serve(requests, replies, recogniser):
    while True:
        line = requests.readline(MAX_REQUEST_LINE)
        if not line:
            return 0
        request = json.loads(line)
        payload = requests.read(request.get("bytes", 0))
        try:
            reply = {"loaded": recogniser.load(request["models_dir"], request["language"], request["num_threads"])}
            if request["op"] == "recognise":
                reply.update(recogniser.recognise(payload, request["use_itn"]))
        except (LibraryError, ModelError) as error:
            reply = {"error": str(error)}
        replies.write(json.dumps(reply, ensure_ascii=False).encode("utf-8") + b"\n")
        replies.flush()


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
