"""What the two local services of Pelmora share: their address, output and serving loop."""

import sys
from http.server import ThreadingHTTPServer

HOST = "127.0.0.1"


def log(message):
    try:
        print(message, flush=True)
    except (OSError, ValueError):
        pass  # nobody reads our output any more (the application has ended): keep serving


def serve(title, port, handler):
    """Serves on HOST:port until interrupted; returns the process exit code."""
    try:
        server = ThreadingHTTPServer((HOST, port), handler)
    except OSError as error:
        print("cannot listen on %s:%d: %s" % (HOST, port, error), file=sys.stderr, flush=True)
        return 1
    server.daemon_threads = True
    log("%s listening on http://%s:%d" % (title, HOST, port))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0
