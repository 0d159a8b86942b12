#!/usr/bin/env python3
"""Local speech-recognition service of Pelmora.

Listens on 127.0.0.1 at the port in ASR_GPU_PORT (38081 by default) and answers
POST /transcribe {"audio_path", "language", "num_threads", "use_gpu"} with a
stream of server-sent-event lines: a loading message, one progress message per
window of audio recognised, then one message with status "success" (or
"error"), then "data: [DONE]".

Recognition runs sherpa-onnx's offline SenseVoice recogniser (its C library,
beside this folder in ../sherpa-onnx) on the model the application downloads
into its speech-model folder, named by PELMORA_ASR_MODELS_DIR. The audio is the
16 kHz mono 16-bit PCM WAV file that the application extracts; it is read in
windows of at most 30 s, so a long recording needs no more memory than a short
one. Requests are recognised at the same time, on one loaded model, each with
its share of the thread count asked for (see thread_budget). A client that
hangs up is noticed between windows and its work dropped. Only requests of the
application are served (see service_runtime).
"""

import collections
import json
import os
import select
import socket
import sys
import threading
import time

from audio_windows import SAMPLE_RATE, AudioError, WavWindows
from recogniser_client import RecogniserClient, RecognitionError
from service_runtime import GuardedHandler, log, parse_json, serve
from speech_model import ModelError, models_dir_from_environment
from thread_budget import ThreadBudget

LANGUAGES = ("auto", "zh", "en", "ja", "ko", "yue")
MAX_THREADS = 256


class ClientGone(Exception):
    """The application closed the request's connection: nobody wants the rest."""


def check_request(request):
    """The request's four values, or the text of the first one that is wrong."""
    audio_path, language = request.get("audio_path"), request.get("language", "auto")
    threads, use_gpu = request.get("num_threads", 1), request.get("use_gpu", False)
    if not isinstance(audio_path, str) or not audio_path:
        return None, "请求无效: audio_path 必须是音频文件的路径"
    if language not in LANGUAGES:
        return None, "不支持的语言: %s (可用: %s)" % (json.dumps(language, ensure_ascii=False), ", ".join(LANGUAGES))
    if isinstance(threads, bool) or not isinstance(threads, int) or not 1 <= threads <= MAX_THREADS:
        return None, "线程数无效: %s (应为 1 到 %d)" % (json.dumps(threads), MAX_THREADS)
    if not isinstance(use_gpu, bool):
        return None, "请求无效: use_gpu 必须是 true 或 false"
    return (audio_path, language, threads, use_gpu), None


class Handler(GuardedHandler):
    server_version = "AsrServer/1.0"
    recogniser = None  # set by main(): one recogniser process for the whole service
    threads = ThreadBudget()
    gpu_note = threading.Event()

    def event(self, message):
        try:
            self.wfile.write(b"data: " + json.dumps(message, ensure_ascii=False).encode("utf-8") + b"\n\n")
            self.wfile.flush()
        except OSError:
            raise ClientGone()

    def client_gone(self):
        """True once the client has closed its side (it sends nothing after its request)."""
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
            return bool(readable) and self.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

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
            if not isinstance(request, dict):
                raise ValueError("the body must be a JSON object")
        except ValueError as error:  # UnicodeDecodeError is one too
            self.reply_error(400, "invalid request: %s" % error)
            return

        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        values, problem = check_request(request)
        try:
            if problem:
                self.event({"status": "error", "error": problem})
            else:
                self.transcribe(*values)
            self.wfile.write(b"data: [DONE]\n\n")
            self.wfile.flush()
        except (ClientGone, OSError):
            self.close_connection = True

    def transcribe(self, audio_path, language, threads, use_gpu):
        if use_gpu and not Handler.gpu_note.is_set():
            Handler.gpu_note.set()
            log("use_gpu: 此语音识别库只在 CPU 上运行，按 CPU 识别")
        started = time.monotonic()
        try:
            with WavWindows(audio_path) as audio:
                self.event({"status": "loading", "message": "正在加载语音识别模型"})
                self.recogniser.load(language)
                with Handler.threads.recognition() as running:
                    log("开始识别 %s (同时识别 %d 个)" % (audio_path, running))
                    text, heard, samples = self.recognise_windows(audio, language, threads)
                audio_seconds = samples / SAMPLE_RATE
        except ClientGone:
            log("客户端已断开，停止识别 %s" % audio_path)
            raise
        except (AudioError, ModelError, RecognitionError) as error:
            self.event({"status": "error", "error": str(error)})
            return
        except Exception as error:  # the client must always get an answer
            self.event({"status": "error", "error": "识别失败: %s" % error})
            return
        elapsed = time.monotonic() - started
        self.event({
            "status": "success",
            "text": text,
            "language": heard or language,
            "device": "cpu",
            "duration_ms": int(elapsed * 1000),
            "rtf": elapsed / audio_seconds if audio_seconds > 0 else 0.0,
        })
        log("transcribed %s (%d characters)" % (audio_path, len(text)))

    def recognise_windows(self, audio, language, threads):
        """The joined text, the language first heard and the number of samples read.
        Windows go to the recogniser as the thread budget allows and are taken back
        in order, so the text and the progress follow the recording."""
        parts, heard, read = [], "", 0
        in_flight = collections.deque()  # (pending window, samples before its end, last)

        def take_oldest():
            nonlocal heard
            pending, end, last = in_flight.popleft()
            try:
                reply = pending.result()
            finally:
                Handler.threads.give_back()
            parts.append(reply["text"])
            heard = heard or reply["language"]
            # A file shorter than its header says ends early: its last window is all of it.
            share = 1.0 if last else min(end / audio.total_samples, 0.99)
            self.event({"status": "recognising", "progress": share, "message": "已识别 %d%%" % round(share * 100)})

        try:
            for samples, read, last in audio:
                if self.client_gone():
                    raise ClientGone()
                Handler.threads.take(lambda: len(in_flight), threads, take_oldest)
                try:
                    in_flight.append((self.recogniser.submit(samples, language), read, last))
                except BaseException:
                    Handler.threads.give_back()
                    raise
            while in_flight:
                take_oldest()
        finally:
            # Windows of a recognition that stopped early still use their threads until they end.
            for pending, _, _ in in_flight:
                pending.done()
                Handler.threads.give_back()
        # English tokens bring their own leading blank; windows join without one of ours.
        return " ".join("".join(parts).split()), heard, read


def main():
    Handler.recogniser = RecogniserClient(models_dir_from_environment())
    try:
        return serve("ASR server", int(os.environ.get("ASR_GPU_PORT", "38081")), Handler)
    finally:
        Handler.recogniser.close()


if __name__ == "__main__":
    sys.exit(main())
