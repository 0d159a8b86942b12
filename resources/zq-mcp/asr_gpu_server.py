#!/usr/bin/env python3
"""Local speech-recognition service of Pelmora.

Listens on 127.0.0.1 at the port in ASR_GPU_PORT (38081 by default) and answers
POST /transcribe {"audio_path", "language", "num_threads", "use_gpu"} with a
stream of server-sent-event lines: progress messages, then one message with
status "success" (or "error"), then "data: [DONE]".

Recognition uses Debian's python3-pocketsphinx with its US English model, so
this stand-in recognises English speech only. It expects the 16 kHz mono
16-bit PCM WAV files that the application extracts. Only requests of the
application are served (see service_runtime).
"""

import json
import os
import sys
import time
import wave
from service_runtime import GuardedHandler, log, parse_json, serve

MODEL_DIR = "/usr/share/pocketsphinx/model/en-us"
MODEL_FILES = ("en-us", "en-us.lm.bin", "cmudict-en-us.dict")
SAMPLE_RATE = 16000


class RecognitionError(Exception):
    pass


def load_decoder():
    try:
        from pocketsphinx import Decoder
    except ImportError as error:
        raise RecognitionError("语音识别组件不可用 (需要 python3-pocketsphinx): %s" % error)
    missing = [name for name in MODEL_FILES if not os.path.exists(os.path.join(MODEL_DIR, name))]
    if missing:
        raise RecognitionError("语音识别模型不完整 (需要 pocketsphinx-en-us): 缺少 %s" % ", ".join(missing))
    config = Decoder.default_config()
    config.set_string("-hmm", os.path.join(MODEL_DIR, "en-us"))
    config.set_string("-lm", os.path.join(MODEL_DIR, "en-us.lm.bin"))
    config.set_string("-dict", os.path.join(MODEL_DIR, "cmudict-en-us.dict"))
    config.set_string("-logfn", os.devnull)
    return Decoder(config)


def read_pcm(path):
    try:
        with wave.open(path, "rb") as audio:
            shape = (audio.getframerate(), audio.getnchannels(), audio.getsampwidth())
            if shape != (SAMPLE_RATE, 1, 2):
                raise RecognitionError("音频格式不受支持: 需要 16 kHz 单声道 16 位 PCM WAV，收到 %d Hz %d 声道 %d 字节"
                                       % shape)
            return audio.readframes(audio.getnframes())
    except (OSError, EOFError, wave.Error) as error:
        raise RecognitionError("无法读取音频文件 %s: %s" % (path, error))


def recognise(pcm):
    decoder = load_decoder()
    decoder.start_utt()
    decoder.process_raw(pcm, False, True)
    decoder.end_utt()
    hypothesis = decoder.hyp()
    return hypothesis.hypstr if hypothesis is not None else ""


class Handler(GuardedHandler):
    server_version = "AsrServer/1.0"

    def event(self, message):
        self.wfile.write(b"data: " + json.dumps(message, ensure_ascii=False).encode("utf-8") + b"\n\n")
        self.wfile.flush()

    def do_GET(self):
        if self.guard():
            self.reply_error(404, "not found")

    def do_POST(self):
        if not self.guard():
            return
        if self.path.split("?", 1)[0] != "/transcribe":
            self.reply_error(404, "not found")
            return
        body = self.read_body()
        if body is None:
            return
        try:
            request = parse_json(body)
            audio_path = request["audio_path"]
            if not isinstance(audio_path, str):
                raise ValueError("audio_path must be text")
        except (ValueError, KeyError, TypeError, UnicodeDecodeError) as error:
            self.reply_error(400, "invalid request: %s" % error)
            return

        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        started = time.monotonic()
        try:
            self.event({"status": "loading", "progress": 0.05, "message": "正在读取音频"})
            pcm = read_pcm(audio_path)
            self.event({"status": "decoding", "progress": 0.3, "message": "正在识别语音"})
            text = recognise(pcm)
            elapsed = time.monotonic() - started
            audio_seconds = len(pcm) / (2.0 * SAMPLE_RATE)
            self.event({
                "status": "success",
                "progress": 1.0,
                "text": text,
                "language": "en",
                "device": "cpu",
                "duration_ms": int(elapsed * 1000),
                "rtf": elapsed / audio_seconds if audio_seconds > 0 else 0.0,
            })
            log("transcribed %s (%d characters)" % (audio_path, len(text)))
        except RecognitionError as error:
            self.event({"status": "error", "error": str(error)})
        except Exception as error:  # the client must always get an answer
            self.event({"status": "error", "error": "识别失败: %s" % error})
        self.wfile.write(b"data: [DONE]\n\n")
        self.wfile.flush()


def main():
    return serve("ASR server", int(os.environ.get("ASR_GPU_PORT", "38081")), Handler)


if __name__ == "__main__":
    sys.exit(main())
