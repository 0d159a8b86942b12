"""What the two local services of Pelmora share: their address, the checks every
request passes, bounded requests and connections, output and the serving loop.

Only the application may call a service: every request must carry the secret
that the application and its services share (a file of the user's, read once at
start, so a service left running from an earlier start still matches), name the
service's own loopback address in its Host header, and carry no Origin header
(browsers add one to every cross-site request, so no web page gets through).

A service ends with the application: started with PELMORA_END_WITH_STDIN=1, it
ends once its standard input (a pipe only the application holds) reaches its
end, which happens however the application ends. SIGTERM ends it the same way.
"""

import hmac
import json
import os
import select
import signal
import socket
import stat
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOST = "127.0.0.1"
SECRET_HEADER = "X-Pelmora-Secret"
SECRET_FILE_VARIABLE = "PELMORA_SECRET_FILE"
SECRET_BYTES = 32
# Request bodies are small JSON objects; anything longer is refused unread.
MAX_BODY_BYTES = 64 * 1024
# Requests served at once; a request beyond them is answered 503 at once. A
# connection takes a slot only once its request line and headers are in and it
# carries the secret, so idle or foreign clients never hold one.
MAX_CONNECTIONS = 16
# Seconds a connection has, in all, to send its request line and headers.
HEADER_DEADLINE = 5
# Connections still sending their headers; past this the longest waiting is cut.
MAX_WAITING = 64
# Seconds a client may stay silent while it sends its request body.
CLIENT_TIMEOUT = 30
# Nesting of arrays and objects in a request body.
MAX_JSON_DEPTH = 32
# Lines a second about refused requests and broken connections; the rest are counted.
REFUSAL_LINES_PER_SECOND = 10
LIFELINE_VARIABLE = "PELMORA_END_WITH_STDIN"
# Set once the service is ending; long work stops at its next step.
STOPPING = threading.Event()


def log(message):
    try:
        print(message, flush=True)
    except (OSError, ValueError):
        pass  # nobody reads our output any more (the application has ended): keep serving


class RefusalLog:
    """Lines about requests that were refused or broke off before they were served.
    Anyone on the machine can cause them, so they are short and at most
    REFUSAL_LINES_PER_SECOND a second reach the log; one line then says how many
    were dropped."""

    def __init__(self, write=None):
        self.write = write or log
        self.lock = threading.Lock()
        self.window_end = 0.0
        self.written = 0
        self.dropped = 0

    def __call__(self, message):
        with self.lock:
            now = time.monotonic()
            if now >= self.window_end:
                self.window_end = now + 1.0
                self.written = 0
            if self.written < REFUSAL_LINES_PER_SECOND:
                self.written += 1
                self.write(message)
                return
            self.dropped += 1
            if self.dropped == 1:
                timer = threading.Timer(self.window_end - now, self.report_dropped)
                timer.daemon = True
                timer.start()

    def report_dropped(self):
        with self.lock:
            dropped, self.dropped = self.dropped, 0
        if dropped:
            self.write("%d more lines about refused requests were dropped" % dropped)


def secret_file_path():
    given = os.environ.get(SECRET_FILE_VARIABLE)
    if given:
        return given
    config = os.environ.get("XDG_CONFIG_HOME", "")
    if not os.path.isabs(config):
        config = os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(config, "ZaliqoPelmora", "services.key")


def load_secret(path):
    """The shared secret as its header carries it (hex digits); ValueError or OSError when unusable."""
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode) or info.st_size != SECRET_BYTES:
            raise ValueError("not a regular file of %d bytes" % SECRET_BYTES)
        if info.st_uid != os.geteuid():
            raise ValueError("owned by another user")
        if info.st_mode & 0o077:
            raise ValueError("others may read or write it")
        data = os.read(fd, SECRET_BYTES + 1)
    finally:
        os.close(fd)
    if len(data) != SECRET_BYTES:
        raise ValueError("not %d bytes long" % SECRET_BYTES)
    return data.hex()


def json_depth_exceeds(text, limit):
    """True when arrays and objects nest deeper than `limit` (strings skipped), in one pass."""
    depth = 0
    in_string = False
    escaped = False
    for char in text:
        if in_string:
            if escaped:
                escaped = False
            elif char == "\\":
                escaped = True
            elif char == '"':
                in_string = False
        elif char == '"':
            in_string = True
        elif char in "[{":
            depth += 1
            if depth > limit:
                return True
        elif char in "]}":
            depth -= 1
    return False


def parse_json(body):
    """A request body as JSON: UTF-8, at most MAX_JSON_DEPTH levels; ValueError otherwise."""
    text = body.decode("utf-8")
    if json_depth_exceeds(text, MAX_JSON_DEPTH):
        raise ValueError("JSON nested deeper than %d levels" % MAX_JSON_DEPTH)
    try:
        return json.loads(text)
    except RecursionError:
        raise ValueError("JSON nested too deeply")


class Reception:
    """Connections still sending their request line and headers. Each has
    HEADER_DEADLINE seconds in all, however slowly it trickles; a connection past
    its time, or the longest waiting one when MAX_WAITING wait, is shut, which ends
    the read its handler is blocked in."""

    def __init__(self):
        self.lock = threading.Condition()
        self.waiting = {}  # socket -> deadline; insertion order is age order
        threading.Thread(target=self.watch, name="reception", daemon=True).start()

    def enter(self, connection):
        with self.lock:
            if len(self.waiting) >= MAX_WAITING:
                self.cut(next(iter(self.waiting)))
            self.waiting[connection] = time.monotonic() + HEADER_DEADLINE
            self.lock.notify()

    def leave(self, connection):
        with self.lock:
            self.waiting.pop(connection, None)

    def cut(self, connection):
        del self.waiting[connection]
        try:
            connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def watch(self):
        with self.lock:
            while True:
                now = time.monotonic()
                while self.waiting:
                    oldest, deadline = next(iter(self.waiting.items()))
                    if deadline > now:
                        break
                    self.cut(oldest)
                timeout = next(iter(self.waiting.values())) - now if self.waiting else None
                self.lock.wait(timeout)


class GuardedHandler(BaseHTTPRequestHandler):
    """A handler whose requests must pass `guard()` and whose bodies are bounded."""

    timeout = CLIENT_TIMEOUT
    # Set once the request passed guard(): only then is it the application's.
    trusted = False

    def log_message(self, format, *args):
        line = "%s %s" % (self.address_string(), format % args)
        if self.trusted:
            log(line)
        else:
            self.server.refusals(line[:200])

    def handle(self):
        """Serves the connection; a connection the application did not make that
        breaks (reset, cut by the reception, malformed) leaves one short line, no traceback."""
        try:
            super().handle()
        except Exception as error:
            if self.trusted:
                raise
            self.server.refusals("%s connection ended: %s" % (self.address_string(), type(error).__name__))

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass  # the client is gone; nothing is left to send

    def reply_error(self, status, message):
        """Answers a refused request; each service answers in its own form."""
        body = message.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_one_request(self):
        """Reads the request's head under the reception's deadline, then checks it
        and takes a slot before the method runs; every refusal ends the connection."""
        reception = self.server.reception
        self.connection.settimeout(HEADER_DEADLINE)
        reception.enter(self.connection)
        try:
            self.raw_requestline = self.rfile.readline(65537)
            if len(self.raw_requestline) > 65536:
                self.requestline = ""
                self.request_version = ""
                self.command = ""
                self.send_error(414)
                return
            if not self.raw_requestline:
                self.close_connection = True
                return
            if not self.parse_request():
                return
        except OSError:
            self.close_connection = True
            return
        finally:
            reception.leave(self.connection)
        self.close_connection = True
        if not self.guard():
            return
        method = getattr(self, "do_" + self.command, None)
        if method is None:
            self.send_error(501, "Unsupported method (%r)" % self.command)
            return
        if not self.server.slots.acquire(blocking=False):
            self.reply_error(503, "busy")
            return
        try:
            self.connection.settimeout(CLIENT_TIMEOUT)
            method()
            self.wfile.flush()
        finally:
            self.server.slots.release()

    def guard(self):
        """True when the request comes from the application; otherwise answers 403."""
        port = self.server.server_address[1]
        allowed_hosts = ("%s:%d" % (HOST, port), "localhost:%d" % port)
        given = self.headers.get(SECRET_HEADER, "")
        if (self.headers.get("Host") in allowed_hosts and self.headers.get("Origin") is None
                and hmac.compare_digest(given.encode("utf-8", "replace"), self.server.secret.encode("ascii"))):
            self.trusted = True
            return True
        self.reply_error(403, "forbidden")
        return False

    def client_gone(self):
        """True once the client has closed its connection (it gave up waiting)."""
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
            if not readable:
                return False
            return self.connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
        except BlockingIOError:
            return False
        except (OSError, ValueError):
            return True

    def read_body(self):
        """The request body, or None when its announced length was refused (already answered)."""
        announced = self.headers.get("Content-Length")
        try:
            length = int(announced) if announced is not None else 0
        except ValueError:
            length = -1
        if length < 0:
            self.reply_error(400, "invalid Content-Length")
            return None
        if length > MAX_BODY_BYTES:
            self.reply_error(413, "request body longer than %d bytes" % MAX_BODY_BYTES)
            return None
        body = self.rfile.read(length)
        if len(body) != length:
            self.close_connection = True
            return None
        return body


class BoundedServer(ThreadingHTTPServer):
    daemon_threads = True
    # Room for a burst of connections in the listen queue, so that they are accepted
    # and judged at once instead of waiting on the kernel's retries.
    request_queue_size = 128

    def __init__(self, address, handler, secret):
        super().__init__(address, handler)
        self.secret = secret
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
        self.reception = Reception()
        self.refusals = RefusalLog()


def stop_serving(server):
    """Ends the serving loop from any thread, a signal handler included."""
    if not STOPPING.is_set():
        STOPPING.set()
        threading.Thread(target=server.shutdown, daemon=True).start()


def watch_lifeline(server):
    """Ends the service once standard input reaches its end (the application has gone)."""
    try:
        while os.read(sys.stdin.fileno(), 4096):
            pass
    except (OSError, ValueError):
        pass
    stop_serving(server)


def serve(title, port, handler, on_stop=None):
    """Serves on HOST:port until told to end; `on_stop` then runs once. Returns the exit code."""
    path = secret_file_path()
    try:
        secret = load_secret(path)
    except (OSError, ValueError) as error:
        print("cannot use the shared secret %s: %s" % (path, error), file=sys.stderr, flush=True)
        return 1
    try:
        server = BoundedServer((HOST, port), handler, secret)
    except OSError as error:
        print("cannot listen on %s:%d: %s" % (HOST, port, error), file=sys.stderr, flush=True)
        return 1
    log("%s listening on http://%s:%d" % (title, HOST, port))
    signal.signal(signal.SIGTERM, lambda signum, frame: stop_serving(server))
    if os.environ.get(LIFELINE_VARIABLE) == "1":
        threading.Thread(target=watch_lifeline, args=(server,), daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        STOPPING.set()
        if on_stop is not None:
            on_stop()
        server.server_close()
    return 0
