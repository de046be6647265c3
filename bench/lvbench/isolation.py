"""Site isolation: what a renderer per site costs, with none, one and three frames of other
sites on the page, lunvar against the minimal window with and without --site-per-process."""

import collections
import http.server
import pathlib
import threading
import urllib.parse

from .figures import fmt, machine, spread, table
from .common import log
from .programs import Program

# Each frame's own site: loopback addresses other than the page's 127.0.0.1.
FRAME_HOSTS = ("127.0.0.2", "127.0.0.3", "127.0.0.4")
FRAME_PAGE = (b"<!doctype html><meta charset=utf-8><title>frame</title><p>frame</p>"
              b"<script>let n = 0; setInterval(() => { n++; }, 1000);</script>")
FRAME_COUNTS = (0, 1, 3)


class _FrameHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(FRAME_PAGE)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(FRAME_PAGE)


def frame_servers():
    servers = []
    for host in FRAME_HOSTS:
        s = http.server.ThreadingHTTPServer((host, 0), _FrameHandler)
        s.daemon_threads = True
        threading.Thread(target=s.serve_forever, daemon=True).start()
        servers.append(s)
    return servers


def isolation(args, runner, lunvar_exe, minimal_exe):
    servers = frame_servers()
    try:
        return _isolation(args, runner, lunvar_exe, minimal_exe, servers)
    finally:
        for s in servers:
            s.shutdown()
            s.server_close()


def _isolation(args, runner, lunvar_exe, minimal_exe, servers):
    progs = [Program("lunvar", "lunvar", lunvar_exe, args.lunvar_flags)]
    progs += [Program("lunvar at " + path, "lunvar", pathlib.Path(path).resolve())
              for path in args.also or []]
    progs += [Program("minimal", "qt", minimal_exe),
              Program("minimal + --site-per-process", "qt", minimal_exe, "--site-per-process")]
    frames = ["http://%s:%d/frame" % s.server_address for s in servers]
    queries = {n: "".join("&frame=" + urllib.parse.quote(f, safe="") for f in frames[:n])
               for n in FRAME_COUNTS}
    log("isolation: %d programs × %d pages × %d rounds" % (len(progs), len(queries), args.rounds))
    results = collections.defaultdict(list)
    for p in progs:  # warm-up
        runner.run(p, page="frames", query=queries[1])
    for rnd in range(args.rounds):
        for n in FRAME_COUNTS:
            for p in progs:
                r = runner.run(p, page="frames", query=queries[n])
                results[(p.name, n)].append(r)
                log("round %d %-40s %d frames: start %s ms, PSS %s MiB, %d processes%s" % (
                    rnd + 1, p.name, n, fmt(r.get("start_ms")), fmt(r.get("pss_kb"), 1 / 1024),
                    len(r.get("procs", [])), ("  ERROR " + r["error"]) if "error" in r else ""))

    def median_of(name, n, key):
        values = sorted(r[key] for r in results[(name, n)] if r.get(key))
        return values[len(values) // 2] if values else None

    rows = []
    for p in progs:
        for n in FRAME_COUNTS:
            rs = results[(p.name, n)]
            roles = collections.Counter(x["role"] for x in (rs[0].get("procs", []) if rs else []))
            base = median_of(p.name, 0, "pss_kb")
            here = median_of(p.name, n, "pss_kb")
            rows.append([p.name, str(n), spread([r.get("start_ms") for r in rs]),
                         spread([r.get("pss_kb") and r["pss_kb"] / 1024 for r in rs], "%.1f"),
                         "%+.1f" % ((here - base) / 1024) if base and here and n else "",
                         spread([r.get("unique_kb") and r["unique_kb"] / 1024 for r in rs],
                                "%.1f"),
                         ", ".join("%s×%d" % kv for kv in sorted(roles.items()))])
    return "\n".join([
        "## Site isolation", "", "lunvar: %s" % args.lunvar, "", "Machine: " + machine(), "",
        "The trivial page with none, one and three frames, each of another site (127.0.0.2, "
        ".3, .4), a small page with a timer. Each program once per page per round, "
        "interleaved, %d rounds; start to the page's load event (which waits for its frames), "
        "PSS of all processes %s s after it." % (args.rounds, "3"), "",
        table(["program", "frames", "start ms", "PSS MiB", "PSS − no frames, MiB",
               "PSS if alone MiB", "processes"], rows), ""])
