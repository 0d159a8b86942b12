#!/usr/bin/env python3
"""Local link-parsing and download service of Pelmora.

Listens on 127.0.0.1:38080 and answers:
  GET  /health               200 while the service runs
  GET  /parse?link=<url>     the video record behind a platform video URL
  POST /download {path,url}  fetches an http(s) URL into the file at `path`

Only requests of the application are served (see service_runtime); `path`
must be absolute. A download goes to a temporary file beside `path`; when the
application closes the connection before the answer (it cancelled the work or
gave up waiting) or the service ends, the transfer stops wherever it stands
(connecting, waiting for the source's answer, reading) and nothing it wrote
stays. Only the
Python standard library is used. The platform's web hosts can be redirected
with ZALIQO_WEB_BASE and ZALIQO_IES_BASE (used by the tests).
"""

import contextlib
import functools
import http.client
import json
import os
import re
import socket
import sys
import tempfile
import threading
import urllib.error
import urllib.parse
import urllib.request
from service_runtime import STOPPING, GuardedHandler, log, parse_json, serve

PORT = 38080
WEB_BASE = os.environ.get("ZALIQO_WEB_BASE", "https://www.zaliqo.com").rstrip("/")
IES_BASE = os.environ.get("ZALIQO_IES_BASE", "https://www.ieszaliqo.com").rstrip("/")
REQUEST_TIMEOUT = 30
DOWNLOAD_TIMEOUT = 120
# Seconds between two looks at whether a download is still wanted.
WANTED_CHECK = 0.2
BROWSER_AGENT = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"


class HttpOnlyRedirects(urllib.request.HTTPRedirectHandler):
    """Follows redirects to http and https addresses only."""

    def redirect_request(self, req, fp, code, msg, headers, newurl):
        if urllib.parse.urlsplit(newurl).scheme not in ("http", "https"):
            raise urllib.error.HTTPError(newurl, code, "redirect to a non-HTTP address refused", headers, fp)
        return super().redirect_request(req, fp, code, msg, headers, newurl)


# The connections to the source that the transfer of this thread has opened (one
# per redirect hop), so that a transfer no longer wanted can be cut at any point:
# while connecting, while waiting for the source's answer, or while reading.
TRANSFER = threading.local()


def note_connection(sock):
    noted = getattr(TRANSFER, "sockets", None)
    if noted is not None:
        noted.append(sock)


@functools.lru_cache(maxsize=None)
def noting(connection_class):
    """The connection class that notes its socket once connected."""

    class Noting(connection_class):
        def connect(self):
            super().connect()
            note_connection(self.sock)

    return Noting


class NotingHTTPHandler(urllib.request.HTTPHandler):
    def do_open(self, http_class, req, **kwargs):
        return super().do_open(noting(http_class), req, **kwargs)


class NotingHTTPSHandler(urllib.request.HTTPSHandler):
    def do_open(self, http_class, req, **kwargs):
        return super().do_open(noting(http_class), req, **kwargs)


OPENER = urllib.request.OpenerDirector()
for handler in (NotingHTTPHandler(), NotingHTTPSHandler(), HttpOnlyRedirects(),
                urllib.request.HTTPErrorProcessor(), urllib.request.HTTPDefaultErrorHandler()):
    OPENER.add_handler(handler)


def is_http_url(url):
    parts = urllib.parse.urlsplit(url)
    return parts.scheme in ("http", "https") and bool(parts.netloc)


def fetch_json(url):
    request = urllib.request.Request(url, headers={
        "Accept": "application/json",
        "User-Agent": BROWSER_AGENT,
        "Referer": WEB_BASE + "/",
        "Cookie": "ttwid=3%7C8051962473",
    })
    with OPENER.open(request, timeout=REQUEST_TIMEOUT) as reply:
        return json.loads(reply.read().decode("utf-8", errors="replace"))


def video_id_of(link):
    match = re.search(r"/(?:video|note)/(\d+)", link)
    if match:
        return match.group(1)
    match = re.search(r"modal_id=(\d+)(?:&|$)", link)
    return match.group(1) if match else None


def first_text(value):
    if isinstance(value, list) and value and isinstance(value[0], str):
        return value[0]
    return ""


def count(value):
    return value if isinstance(value, int) and not isinstance(value, bool) and value >= 0 else 0


def record_from_item(item, video_id):
    item = item if isinstance(item, dict) else {}
    video = item.get("video") if isinstance(item.get("video"), dict) else {}
    play = video.get("play_addr") if isinstance(video.get("play_addr"), dict) else {}
    cover = video.get("cover") if isinstance(video.get("cover"), dict) else {}
    author = item.get("author") if isinstance(item.get("author"), dict) else {}
    stats = item.get("statistics") if isinstance(item.get("statistics"), dict) else {}
    return {
        "title": item.get("desc") if isinstance(item.get("desc"), str) else "",
        "download_url": first_text(play.get("url_list")).replace("playwm", "play"),
        "cover": first_text(cover.get("url_list")),
        "author": author.get("nickname") if isinstance(author.get("nickname"), str) else "未知",
        "video_id": video_id,
        "likes": count(stats.get("digg_count")),
        "comments": count(stats.get("comment_count")),
        "shares": count(stats.get("share_count")),
        # Whole seconds; the platform gives milliseconds.
        "duration": count(video.get("duration")) // 1000,
    }


class Abandoned(Exception):
    """The download is no longer wanted: the client left or the service is ending."""


# Temporary files of downloads under way; whatever is left of them goes when the service ends.
PARTIAL_FILES = set()
PARTIAL_LOCK = threading.Lock()


def remove_partial_files():
    with PARTIAL_LOCK:
        for path in list(PARTIAL_FILES):
            try:
                os.unlink(path)
            except OSError:
                pass
        PARTIAL_FILES.clear()


def lookup(video_id, wanted=lambda: True):
    """Asks the platform's detail API, then its item-info API, while the answer is still wanted."""
    failures = []
    sources = (
        (WEB_BASE + "/quvex/v1/web/quvex/detail/?quvex_id=" + video_id + "&aid=6383",
         lambda reply: reply.get("quvex_detail")),
        (IES_BASE + "/web/api/v2/quvex/iteminfo/?item_ids=" + video_id,
         lambda reply: (reply.get("item_list") or [None])[0] if isinstance(reply.get("item_list"), list) else None),
    )
    for url, pick in sources:
        if not wanted():
            return None, "已放弃"
        try:
            reply = fetch_json(url)
            item = pick(reply) if isinstance(reply, dict) else None
            if item is not None:
                return record_from_item(item, video_id), None
            failures.append("无有效数据")
        except (OSError, ValueError, http.client.HTTPException) as error:
            failures.append(str(error) or type(error).__name__)
    return None, "; ".join(failures)


@contextlib.contextmanager
def unwanted_ends(wanted):
    """While the source is reached and read, a watcher looks at `wanted` every
    WANTED_CHECK seconds; once it says no, the watcher cuts every connection this
    transfer has opened, and any opened later, so that a connect, a wait for the
    answer or a read under way returns at once. Yields the event that tells the
    transfer was given up."""
    given_up = threading.Event()
    done = threading.Event()
    sockets = []
    TRANSFER.sockets = sockets

    def watch():
        cut = 0
        while not done.wait(WANTED_CHECK):
            if not given_up.is_set() and wanted():
                continue
            given_up.set()
            for sock in sockets[cut:]:
                try:
                    # The plain socket's shutdown: a TLS socket's own would pull its state from the reader.
                    socket.socket.shutdown(sock, socket.SHUT_RDWR)
                except OSError:
                    pass
            cut = len(sockets)

    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    try:
        yield given_up
    except Exception:
        if given_up.is_set():
            raise Abandoned() from None
        raise
    finally:
        done.set()
        TRANSFER.sockets = None


def download(url, path, wanted=lambda: True):
    """Streams the URL into a temporary file beside `path`, then moves it into place.

    Raises Abandoned, after removing the temporary file, once `wanted` says no."""
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    request = urllib.request.Request(url, headers={"User-Agent": BROWSER_AGENT})
    with PARTIAL_LOCK:
        if STOPPING.is_set():
            raise Abandoned()
        handle, temporary = tempfile.mkstemp(prefix=".download-", dir=folder)
        PARTIAL_FILES.add(temporary)
    try:
        with os.fdopen(handle, "wb") as out, unwanted_ends(wanted) as given_up:
            with OPENER.open(request, timeout=DOWNLOAD_TIMEOUT) as reply:
                while True:
                    chunk = reply.read1(65536)
                    if given_up.is_set():
                        raise Abandoned()
                    if not chunk:
                        break
                    out.write(chunk)
                # urllib ends a body that breaks off early without complaint.
                if reply.length:
                    raise http.client.IncompleteRead(b"", reply.length)
        if not wanted():
            raise Abandoned()
        # Once the whole file is in place the download is done: the application
        # counts a file it finds there as finished, even if it gave up meanwhile.
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    finally:
        with PARTIAL_LOCK:
            PARTIAL_FILES.discard(temporary)


class Handler(GuardedHandler):
    server_version = "ZaliqoApiServer/1.0"

    def still_wanted(self):
        return not STOPPING.is_set() and not self.client_gone()

    def reply_error(self, status, message):
        self.reply_json(status, {"status": "error", "error": message})

    def reply_json(self, status, value):
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if not self.guard():
            return
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/health":
            self.reply_json(200, {"status": "ok"})
        elif parts.path == "/parse":
            link = urllib.parse.parse_qs(parts.query).get("link", [""])[0]
            video_id = video_id_of(link)
            if not video_id:
                self.reply_json(400, {"status": "error", "error": "无法从链接中提取视频 ID: " + link})
                return
            record, failure = lookup(video_id, self.still_wanted)
            if record is None:
                self.reply_json(502, {"status": "error", "error": "平台接口均失败: " + failure})
            else:
                self.reply_json(200, {"status": "success", "data": record})
        else:
            self.reply_json(404, {"status": "error", "error": "not found"})

    def do_POST(self):
        if not self.guard():
            return
        if urllib.parse.urlsplit(self.path).path != "/download":
            self.reply_json(404, {"status": "error", "error": "not found"})
            return
        body = self.read_body()
        if body is None:
            return
        try:
            request = parse_json(body)
        except ValueError as error:  # UnicodeDecodeError is one too
            self.reply_json(400, {"status": "error", "error": "请求不是有效的 JSON: %s" % error})
            return
        url = request.get("url") if isinstance(request, dict) else None
        path = request.get("path") if isinstance(request, dict) else None
        if not isinstance(url, str) or not isinstance(path, str) or not path:
            self.reply_json(400, {"status": "error", "error": "请求缺少 url 或 path"})
            return
        # A relative path would resolve against our working folder, the application's resources.
        if not os.path.isabs(path):
            self.reply_json(400, {"status": "error", "error": "path 必须是绝对路径: " + path})
            return
        if not is_http_url(url):
            self.reply_json(200, {"status": "error", "error": "只支持 http 和 https 地址: " + url})
            return
        try:
            download(url, path, self.still_wanted)
        except Abandoned:
            log("download abandoned: %s -> %s" % (url, path))
            self.close_connection = True
            return
        except (OSError, ValueError, http.client.HTTPException) as error:
            self.reply_json(200, {"status": "error", "error": str(error) or type(error).__name__})
            return
        log("downloaded %s -> %s" % (url, path))
        self.reply_json(200, {"status": "success", "path": path})


def main():
    return serve("Zaliqo API server", PORT, Handler, on_stop=remove_partial_files)


if __name__ == "__main__":
    sys.exit(main())
