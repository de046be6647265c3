#!/usr/bin/env python3
"""Serves res/demo/ on 127.0.0.1 for scripts/run.sh.

Every path is served from its last segment: a file of that name in res/demo/ when there is
one, otherwise index.html. So /room/demo-12345 is the page and /room/demo.js its script.
The chosen port is written to the file named by --port-file once the socket listens.
"""

import argparse
import http.server
import os
import threading
import time
import urllib.parse

DEMO_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "demo")
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".css": "text/css; charset=utf-8"}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = urllib.parse.urlsplit(self.path).path.rsplit("/", 1)[-1]
        path = os.path.join(DEMO_DIR, name)
        if not name or name.startswith(".") or not os.path.isfile(path):
            path = os.path.join(DEMO_DIR, "index.html")
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1],
                                                   "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, fmt, *args):
        pass


def watch_parent(pid):
    # A killed run.sh cannot stop us, so we leave when it is gone.
    while True:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            os._exit(0)
        time.sleep(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--parent", type=int, default=0)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    if args.parent:
        threading.Thread(target=watch_parent, args=(args.parent,), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
