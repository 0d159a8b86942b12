#!/usr/bin/env python3
"""The yardstick of bench_speech_service: the same library and model called
directly, the whole WAV file in one stream, no windows, no process of its own,
no HTTP. Loads the model once, then prints the seconds of each recognition.

    bare_sherpa_recognise.py SCRIPTS_DIR MODEL_DIR WAV RUNS THREADS
"""
import ctypes
import os
import sys
import time
import wave

import numpy as np


def main(scripts, model_dir, wav, runs, threads):
    sys.path.insert(0, scripts)
    from recogniser_worker import library_path, load_library, sense_voice_config

    library = load_library(library_path())
    config = sense_voice_config(os.path.join(model_dir, "model.onnx"), os.path.join(model_dir, "tokens.txt"), "auto",
                                threads)
    recogniser = library.SherpaOnnxCreateOfflineRecognizer(ctypes.byref(config))
    if not recogniser:
        return 1
    for _ in range(runs):
        started = time.monotonic()
        with wave.open(wav, "rb") as audio:
            pcm = audio.readframes(audio.getnframes())
        samples = np.frombuffer(pcm, dtype="<i2").astype(np.float32) / 32768.0
        stream = library.SherpaOnnxCreateOfflineStream(recogniser)
        library.SherpaOnnxAcceptWaveformOffline(stream, 16000, samples.ctypes.data_as(ctypes.POINTER(ctypes.c_float)),
                                                len(samples))
        library.SherpaOnnxDecodeOfflineStream(recogniser, stream)
        result = library.SherpaOnnxGetOfflineStreamResult(stream)
        library.SherpaOnnxDestroyOfflineRecognizerResult(result)
        library.SherpaOnnxDestroyOfflineStream(stream)
        print("%.6f" % (time.monotonic() - started), flush=True)
    library.SherpaOnnxDestroyOfflineRecognizer(recogniser)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])))
