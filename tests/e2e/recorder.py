"""The recording loopback web server the tests' pages come from and report to."""

import http.server
import json
import pathlib
import threading
import urllib.parse

from proctools import wait_until

PAGES = pathlib.Path(__file__).resolve().parent / "pages"


class Recorder(http.server.ThreadingHTTPServer):
    """Serves test pages and records what they report.

    Pages come from tests/e2e/pages/ or from add_page(). /room/<name>/... serves the file
    named in rooms[<name>] (default room.html), so addresses look like the real ones:
    /room/12345?u=1, or /room/csp/12345?u=1 with rooms["csp"] = "csp.html".
    /report records query and body of GET or POST requests; a page reports with report()
    from /lv.js. /echo-cookie answers with the request's Cookie header, /echo-language with
    its Accept-Language.
    """

    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.lock = threading.Condition()
        self.requests = []
        self.reports = []
        self.extra = {}
        self.rooms = {}
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def origin(self):
        return "http://127.0.0.1:%d" % self.server_address[1]

    def url(self, path):
        return self.origin + path

    def add_page(self, path, body, content_type="text/html; charset=utf-8", headers=None):
        self.extra[path] = (body.encode() if isinstance(body, str) else body, content_type,
                            headers or {})

    def record(self, kind, entry):
        with self.lock:
            (self.reports if kind == "report" else self.requests).append(entry)
            self.lock.notify_all()

    def find(self, kind, value=None):
        """Reports of a kind (and value, if given), in arrival order."""
        with self.lock:
            return [r for r in self.reports
                    if r.get("kind") == kind and (value is None or r.get("value") == value)]

    def wait_report(self, kind, value=None, timeout=20):
        found = wait_until(lambda: self.find(kind, value), timeout)
        return found[0] if found else None

    def requested(self, path_prefix):
        with self.lock:
            return [r for r in self.requests if r.startswith(path_prefix)]


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, code, body=b"", content_type="text/plain", headers=None):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def _report(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query,
                                      keep_blank_values=True)
        entry = {k: v[0] for k, v in query.items()}
        if body:
            entry["value"] = body
        self.server.record("report", entry)
        self._reply(204, headers={"Access-Control-Allow-Origin": "*"})

    def do_POST(self):
        self.server.record("request", self.path)
        if self.path.startswith("/report"):
            return self._report()
        self._reply(404)

    def do_GET(self):
        self.server.record("request", self.path)
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/report"):
            return self._report()
        if path == "/echo-cookie":
            return self._reply(200, (self.headers.get("Cookie") or "").encode())
        if path == "/echo-language":
            return self._reply(200, (self.headers.get("Accept-Language") or "").encode())
        if path in self.server.extra:
            body, content_type, headers = self.server.extra[path]
            return self._reply(200, body, content_type, headers)
        if path.startswith("/room/"):
            return self._file(self.server.rooms.get(path.split("/")[2], "room.html"))
        return self._file(path.lstrip("/"))

    def _file(self, name):
        file = (PAGES / name).resolve()
        if PAGES not in file.parents or not file.is_file():
            return self._reply(404)
        types = {".html": "text/html; charset=utf-8", ".js": "text/javascript"}
        self._reply(200, file.read_bytes(), types.get(file.suffix, "application/octet-stream"))


def found(server, name):
    """What the storage page of run `name` (None: a run that wrote nothing) found left by
    earlier runs."""
    for r in server.find("found"):
        value = json.loads(r["value"])
        if value["name"] == name:
            return value
    return None
