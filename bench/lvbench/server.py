"""Loopback server: serves the pages and records when their reports arrive."""

import collections
import http.server
import json
import threading
import time
import urllib.parse

from .common import HERE, mono


class Event:
    def __init__(self, kind, at, wall, body, extra):
        self.kind, self.at, self.wall, self.body, self.extra = kind, at, wall, body, extra


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.cond = threading.Condition()
        self.events = collections.defaultdict(list)
        self.modes = {}
        self.hooks = {}  # run -> function(kind) run at arrival, its value kept with the event
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.server_address[1], path)

    def record(self, run, kind, at, wall, body):
        hook = self.hooks.get(run)
        extra = hook(kind) if hook else None
        with self.cond:
            self.events[run].append(Event(kind, at, wall, body, extra))
            self.cond.notify_all()

    def find(self, run, kind):
        with self.cond:
            for e in self.events.get(run, []):
                if e.kind == kind:
                    return e
        return None

    def last(self, run, kind):
        with self.cond:
            found = [e for e in self.events.get(run, []) if e.kind == kind]
        return found[-1] if found else None

    def wait_event(self, run, kind, timeout, alive=lambda: True):
        deadline = mono() + timeout
        with self.cond:
            while True:
                for e in self.events.get(run, []):
                    if e.kind == kind:
                        return e
                left = deadline - mono()
                if left <= 0 or not alive():
                    return None
                self.cond.wait(min(left, 0.2))

    def release(self, run, mode):
        with self.cond:
            self.modes[run] = mode
            self.cond.notify_all()

    def wait_mode(self, run, timeout):
        deadline = mono() + timeout
        with self.cond:
            while run not in self.modes:
                left = deadline - mono()
                if left <= 0:
                    return "idle"
                self.cond.wait(left)
            return self.modes[run]

    def forget(self, run):
        with self.cond:
            self.events.pop(run, None)
            self.modes.pop(run, None)
            self.hooks.pop(run, None)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    pages = {"room": HERE / "page.html", "call": HERE / "callcheck.html",
             "callbench": HERE / "call.html", "frames": HERE / "frames.html"}

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", ctype="text/plain"):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        at, wall = mono(), time.time()  # arrival: before anything else is done
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        parts = url.path.strip("/").split("/")
        if parts[0] == "ev":
            self.server.record(query.get("run"), query.get("kind"), at, wall, body)
            return self.reply(204)
        if parts[0] == "go":
            mode = self.server.wait_mode(query.get("run"), 120)
            return self.reply(200, json.dumps({"mode": mode}).encode(), "application/json")
        if parts[0] in self.pages and len(parts) == 2:
            return self.reply(200, self.pages[parts[0]].read_bytes(), "text/html; charset=utf-8")
        self.reply(404)

    do_GET = handle_any
    do_POST = handle_any

