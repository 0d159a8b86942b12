"""The speech service's side of the recogniser process (recogniser_worker.py):
started when first needed and started anew after it died, so that one damaged
model file costs one request and not the service.

Requests carry an id and are answered as they finish, so every recognition
under way shares the one process and its one loaded model. A request whose
process died under it, when that process was not started for it (it may have
died while idle, or for another request), is sent once more to a new process
before the failure is put down to what the request asked for.
"""

import itertools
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


class _Reply:
    """One request's answer: its reply, or None once its process ended without one."""

    def __init__(self):
        self.arrived = threading.Event()
        self.value = None


class _Worker:
    """One recogniser process. Requests are written whole, one at a time; a reader
    thread hands each reply to its request and, once the process ends, tells every
    request still waiting."""

    def __init__(self, program):
        try:
            self.process = subprocess.Popen([sys.executable, program], stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, close_fds=True)
        except OSError as error:
            raise RecognitionError("语音识别进程无法启动: %s" % error)
        if self.process.stdout.readline(MAX_REPLY_LINE) != b'{"ready": true}\n':
            self.process.kill()
            raise RecognitionError("语音识别进程无法启动 (退出码 %d)" % self.process.wait())
        self.exit_code = None
        self._lock = threading.Lock()
        self._writing = threading.Lock()
        self._waiting = {}
        self._ids = itertools.count(1)
        threading.Thread(target=self._read, name="recogniser replies", daemon=True).start()

    def alive(self):
        return self.exit_code is None and self.process.poll() is None

    def send(self, request, payload):
        reply = _Reply()
        with self._lock:
            if self.exit_code is not None:
                reply.arrived.set()
                return reply
            number = next(self._ids)
            self._waiting[number] = reply
        header = json.dumps(dict(request, id=number, bytes=len(payload))).encode("utf-8") + b"\n"
        try:
            with self._writing:
                self.process.stdin.write(header)
                self.process.stdin.write(payload)
                self.process.stdin.flush()
        except (OSError, ValueError):
            self.process.kill()  # the reader then ends every request waiting
        return reply

    def _read(self):
        while True:
            line = self.process.stdout.readline(MAX_REPLY_LINE)
            try:
                reply = json.loads(line) if line.endswith(b"\n") else None
                number = reply.pop("id")
            except (ValueError, TypeError, AttributeError, KeyError):
                break  # ended, or not speaking the protocol: either way it is done for
            with self._lock:
                waiting = self._waiting.pop(number, None)
            if waiting is not None:
                waiting.value = reply
                waiting.arrived.set()
        self.process.kill()
        code = self.process.wait()
        with self._lock:
            self.exit_code = code
            ended, self._waiting = self._waiting, {}
        for waiting in ended.values():
            waiting.arrived.set()

    def close(self):
        self.process.kill()
        self.process.wait()


class Pending:
    """A request sent to the recogniser; `result()` waits for its reply."""

    def __init__(self, client, request, payload, died):
        self._client, self._request, self._payload, self._died = client, request, payload, died
        self._worker, self._fresh = client.worker()
        self._reply = self._worker.send(request, payload)

    def done(self):
        """Waits until the request has ended, whatever its end."""
        self._reply.arrived.wait()

    def result(self):
        """The reply; RecognitionError with the user's text when it failed."""
        self.done()
        if self._reply.value is None and not self._fresh:
            self._worker, _ = self._client.worker()
            self._fresh = True
            self._reply = self._worker.send(self._request, self._payload)
            self.done()
        reply = self._reply.value
        if reply is None:
            raise RecognitionError("%s (识别进程退出码 %d)" % (self._died, self._worker.exit_code))
        if "error" in reply:
            raise RecognitionError(reply["error"])
        if reply.get("loaded"):
            log("已加载语音识别模型 %s (语言 %s)" % (self._client.models_dir, self._request["language"]))
        return reply


class RecogniserClient:
    def __init__(self, models_dir, worker=WORKER):
        self.models_dir = models_dir
        self._program = worker
        self._lock = threading.Lock()
        self._worker = None

    def worker(self):
        """The running process, started if there is none, and whether it was started now."""
        with self._lock:
            if self._worker is not None and self._worker.alive():
                return self._worker, False
            self._worker = _Worker(self._program)
            return self._worker, True

    def _request(self, op, language, **more):
        return dict(op=op, models_dir=self.models_dir, language=language, **more)

    def load(self, language):
        """Loads the model unless it is loaded; ModelError when its files are missing."""
        files = ModelFiles(self.models_dir)
        Pending(self, self._request("load", language), b"",
                "语音识别模型无法加载，文件可能已损坏或不完整，请重新下载模型: %s" % files.model).result()

    def submit(self, samples, language, use_itn=True):
        """Sends one window of int16 samples; its `result()` holds the text and the language the model heard."""
        return Pending(self, self._request("recognise", language, use_itn=use_itn), samples.tobytes(),
                       "语音识别进程意外退出")

    def close(self):
        with self._lock:
            if self._worker is not None:
                self._worker.close()
                self._worker = None
