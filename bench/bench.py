#!/usr/bin/python3
"""Benchmarks of lunvar against Debian's chromium --app and a minimal Qt WebEngine window.

Run through bench/run.sh, which puts this inside a network namespace that has only loopback.
Standard library only. Every program run gets fresh temporary folders; nothing outside them
is written except bench/results.md.
"""

import argparse
import array
import collections
import datetime
import http.server
import json
import os
import pathlib
import platform
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
RESULTS = HERE / "results.md"
# Each Debian release has its own main section; Debian 12's keeps the name it always had.
RELEASE = platform.freedesktop_os_release().get("VERSION_ID", "")
RELEASE_SECTION = "" if RELEASE == "12" else "-debian-" + RELEASE
RELEASE_TITLE = ", Debian " + RELEASE if RELEASE else ""
IS_ROOT = os.geteuid() == 0
CHROMIUM = "/usr/bin/chromium"
# lunvar passes these itself; the minimal window gets them too, so both render the same way.
ENGINE_FLAGS = ["--disable-gpu", "--disable-gpu-compositing"] + (["--no-sandbox"] if IS_ROOT else [])
# Only for pages that use media: fake camera and microphone, WebRTC over loopback (the
# namespace has no other interface).
MEDIA_FLAGS = "--use-fake-device-for-media-stream --allow-loopback-in-peer-connection"

QT_HELPER = "/usr/lib/qt6/libexec/QtWebEngineProcess"
# The engine makes a "locales" folder beside its helper executable, so the minimal window's
# helper runs from a copy in the session's folder (set in main()).
qt_helper_copy = None
LOAD_TIMEOUT = 60
EXIT_TIMEOUT = 30
SETTLE = 0.3  # pause between runs, so one run's teardown does not overlap the next start


def mono():
    return time.monotonic()


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# Loopback server: serves the pages and records when their reports arrive.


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
    pages = {"room": HERE / "page.html", "call": HERE / "callcheck.html"}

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


# ---------------------------------------------------------------------------------------------
# Processes: who belongs to a run, what each one is, what it costs.


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def stat_of(pid):
    """(state, ppid) from /proc/<pid>/stat, or None."""
    data = read("/proc/%d/stat" % pid)
    if not data:
        return None
    fields = data[data.rfind(b")") + 2:].split()
    return fields[0].decode(), int(fields[1])


def all_pids():
    return [int(n) for n in os.listdir("/proc") if n.isdigit()]


def family(root, markers):
    """The root, its descendants (by ppid) and every process whose environment carries one of
    the markers (the engine's zygote may hand its children to init), with their descendants."""
    parents, children = {}, collections.defaultdict(list)
    for pid in all_pids():
        st = stat_of(pid)
        if st and st[0] != "Z":
            parents[pid] = st[1]
            children[st[1]].append(pid)
    found = set()
    seeds = [root] if root in parents else []
    for pid in parents:
        env = read("/proc/%d/environ" % pid)
        if env and any(m in env.split(b"\0") for m in markers):
            seeds.append(pid)
    stack = list(seeds)
    while stack:
        pid = stack.pop()
        if pid in found:
            continue
        found.add(pid)
        stack.extend(children.get(pid, []))
    return found


def arg_value(args, name):
    for a in args:
        if a.startswith(name + "="):
            return a[len(name) + 1:]
    return None


def threads_of(pid):
    names = set()
    try:
        for t in os.listdir("/proc/%d/task" % pid):
            n = read("/proc/%d/task/%s/comm" % (pid, t))
            if n:
                names.add(n.decode(errors="replace").strip())
    except OSError:
        pass
    return names


def role_of(pid, root, cmdlines, parents):
    args = cmdlines.get(pid, [])
    kind = arg_value(args, "--type")
    if kind is None:
        name = os.path.basename(args[0]) if args else "?"
        return "browser" if pid == root else "no --type (%s)" % name
    if kind == "zygote":
        parent_args = cmdlines.get(parents.get(pid), [])
        if arg_value(parent_args, "--type") == "zygote":
            # Qt's helper keeps the zygote's command line in the processes the zygote forks.
            return "renderer (zygote child)" if "Compositor" in threads_of(pid) else \
                "zygote child"
        return "zygote (unsandboxed)" if "--no-zygote-sandbox" in args else "zygote"
    if kind == "utility":
        return "utility:" + (arg_value(args, "--utility-sub-type") or "?")
    return kind


def smaps(pid):
    data = read("/proc/%d/smaps_rollup" % pid)
    out = {}
    for line in (data or b"").decode().splitlines():
        m = re.match(r"(\w+):\s+(\d+) kB", line)
        if m:
            out[m.group(1)] = int(m.group(2))
    return out


def snapshot(root, markers):
    """Per-process PSS (kB) of the run's processes."""
    pids = family(root, markers)
    cmdlines, parents = {}, {}
    for pid in pids:
        raw = read("/proc/%d/cmdline" % pid) or b""
        args = [a.decode(errors="replace") for a in raw.split(b"\0") if a]
        if len(args) == 1 and " --" in args[0]:
            args = args[0].split(" ")  # a retitled process: one space-joined string
        cmdlines[pid] = args
        st = stat_of(pid)
        parents[pid] = st[1] if st else 0
    procs = []
    for pid in sorted(pids):
        m = smaps(pid)
        if not m:
            continue
        procs.append({"pid": pid, "ppid": parents[pid],
                      "role": role_of(pid, root, cmdlines, parents),
                      "pss": m.get("Pss", 0), "anon": m.get("Pss_Anon", 0),
                      "file": m.get("Pss_File", 0), "shmem": m.get("Pss_Shmem", 0)})
    return procs


PFN_MASK = (1 << 55) - 1


def footprint_kb(pids):
    """Resident memory of the union of the processes' pages, each physical page once: what
    their PSS sum would be if nothing else on the machine shared their pages (other programs'
    Qt WebEngine processes share lunvar's libraries and so lower its PSS). Needs root to read
    page frame numbers; None otherwise."""
    pfns, present = set(), 0
    for pid in pids:
        try:
            with open("/proc/%d/maps" % pid) as f:
                maps = f.read().splitlines()
            fd = os.open("/proc/%d/pagemap" % pid, os.O_RDONLY)
        except OSError:
            continue
        try:
            for line in maps:
                f = line.split()
                # Inaccessible ranges are reservations (V8, the allocator): nothing resident.
                if f[1].startswith("---") or f[-1] == "[vsyscall]":
                    continue
                a, b = (int(x, 16) for x in f[0].split("-"))
                n, off = (b - a) >> 12, (a >> 12) * 8
                while n > 0:
                    k = min(n, 1 << 18)
                    try:
                        data = os.pread(fd, k * 8, off)
                    except OSError:
                        break
                    entries = array.array("Q")
                    entries.frombytes(data)
                    for e in set(entries):
                        if e >> 63:
                            present += 1
                            pfns.add(e & PFN_MASK)
                    n, off = n - k, off + k * 8
        finally:
            os.close(fd)
    if present and pfns <= {0}:
        return None
    return len(pfns) * (os.sysconf("SC_PAGE_SIZE") // 1024)


def cpu_ns(pid):
    """CPU time of all threads of a process, in ns (schedstat: exact, not in ticks)."""
    total = 0
    try:
        for t in os.listdir("/proc/%d/task" % pid):
            s = read("/proc/%d/task/%s/schedstat" % (pid, t))
            if s:
                total += int(s.split()[0])
    except OSError:
        return None
    return total


TICK_MS = 1000 / os.sysconf("SC_CLK_TCK")


def cpu_ms_total(pids):
    """User + system CPU of the processes, with their dead threads and reaped children."""
    total = 0
    for pid in pids:
        data = read("/proc/%d/stat" % pid)
        if data:
            f = data[data.rfind(b")") + 2:].split()
            total += sum(int(x) for x in f[11:15])
    return total * TICK_MS


def gone(pid):
    st = stat_of(pid)
    return st is None or st[0] in ("Z", "X")


def wait_pidfd(fd, timeout):
    """Monotonic time at which the process ended, or None after the timeout."""
    p = select.poll()
    p.register(fd, select.POLLIN)
    if p.poll(timeout * 1000):
        return mono(), time.time()
    return None


# ---------------------------------------------------------------------------------------------
# Display: Xvfb and a window manager, for the whole session.


class Display:
    def __init__(self, workdir):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.name = ":" + f.readline().strip()
        if self.name == ":":
            raise SystemExit("Xvfb did not start")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.name,
                    "HOME": str(workdir)}
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if "_NET_SUPPORTING_WM_CHECK" in self.run("xprop", "-root"):
                break
            time.sleep(0.05)

    def run(self, *args):
        try:
            return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                                  timeout=10).stdout
        except subprocess.TimeoutExpired:
            return ""

    def window_of(self, pid, timeout=5):
        deadline = mono() + timeout
        while mono() < deadline:
            for line in self.run("wmctrl", "-l", "-p").splitlines():
                f = line.split()
                if len(f) >= 3 and f[2] == str(pid):
                    return f[0]
            time.sleep(0.05)
        return None

    def stop(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


# ---------------------------------------------------------------------------------------------
# The programs.


class Program:
    """How to start one of the measured programs in a run folder."""

    def __init__(self, name, kind, exe, flags="", env=None):
        self.name, self.kind, self.exe, self.flags = name, kind, exe, flags
        self.env = env or {}

    def prepare(self, rundir, url, media=False):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "HOME": str(rundir / "home"), "XDG_RUNTIME_DIR": str(rundir / "xdg"),
               "XDG_CONFIG_HOME": str(rundir / "home/.config"),
               "XDG_CACHE_HOME": str(rundir / "home/.cache"),
               "XDG_DATA_HOME": str(rundir / "home/.local/share")}
        (rundir / "home").mkdir(parents=True)
        (rundir / "xdg").mkdir(mode=0o700)
        env.update(self.env)
        markers = []
        flags = ((MEDIA_FLAGS + " ") if media else "") + self.flags
        if self.kind == "lunvar":
            # A fresh copy each run: its profile lives beside the executable.
            (rundir / "app").mkdir()
            exe = rundir / "app" / "lunvar"
            shutil.copy2(self.exe, exe)
            argv = [str(exe), url]
            markers.append(("QTWEBENGINEPROCESS_PATH=%s" % exe).encode())
        elif self.kind == "qt":
            argv = [str(self.exe), url]
            if qt_helper_copy and "QTWEBENGINEPROCESS_PATH" not in env:
                env["QTWEBENGINEPROCESS_PATH"] = str(qt_helper_copy)
            flags = " ".join(ENGINE_FLAGS) + " " + flags
        else:
            argv = [CHROMIUM, "--app=" + url, "--user-data-dir=" + str(rundir / "profile"),
                    "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync"]
            if IS_ROOT:
                argv.append("--no-sandbox")
            argv += flags.split()
            flags = ""
        if flags.strip():
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = flags.strip()
        return argv, env, markers


class Runner:
    def __init__(self, tmp, display, server):
        self.tmp, self.display, self.server = tmp, display, server
        self.count = 0
        self.current = None  # (process, known pids, markers) of the run in progress

    def run(self, prog, close="sigterm", page="room", hold=3.0, on_loaded=None):
        """Starts prog on a page, measures start and PSS, closes it as asked, cleans up."""
        self.count += 1
        rid = "%d" % self.count
        rundir = self.tmp / ("run-%s-%s" % (rid, re.sub(r"\W", "_", prog.name)))
        rundir.mkdir()
        # The key is the last path segment. Digits, as real keys are: lunvar pastes such a key
        # into quitRTC(<key>,true) as it is.
        key = "%d" % (100000 + self.count)
        url = self.server.url("/%s/%s?run=%s" % (page, key, rid))
        argv, env, markers = prog.prepare(rundir, url, media=(page == "call"))
        env["DISPLAY"] = self.display.name
        env["LUNVAR_BENCH_RUN"] = rid
        markers.append(("LUNVAR_BENCH_RUN=%s" % rid).encode())
        res = {"prog": prog.name, "close": close, "run": rid}
        try:
            with open(rundir / "output.log", "wb") as out:
                wall0, t0 = time.time(), mono()
                proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.STDOUT, cwd=rundir)
        except OSError as e:
            res["error"] = "could not start: %s" % e
            shutil.rmtree(rundir, ignore_errors=True)
            return res
        fd = os.pidfd_open(proc.pid)
        known = {proc.pid}
        self.current = (proc, known, markers)
        try:
            load = self.server.wait_event(rid, "load", LOAD_TIMEOUT,
                                          alive=lambda: proc.poll() is None)
            if not load:
                tail = (read(rundir / "output.log") or b"").decode(errors="replace")
                tail = " | ".join(tail.strip().splitlines()[-3:])
                res["error"] = "no load event (exit %s): %s" % (proc.poll(), tail[-300:])
                return res
            res["start_ms"] = (load.at - t0) * 1000
            body = json.loads(load.body)
            res["nav_ms"] = body["origin"] - wall0 * 1000
            res["page_ms"] = body["load"]
            engine = re.search(r"Chrome/([\d.]+)", body.get("ua", ""))
            res["engine"] = engine.group(1) if engine else "?"
            res["report_ms"] = res["start_ms"] - res["nav_ms"] - res["page_ms"]
            res["cpu_ms"] = cpu_ms_total(family(proc.pid, markers))
            if on_loaded:
                on_loaded(res, proc, rid, markers)
            if close == "wm":  # looked up now, so that it is not part of the close
                res["window"] = self.display.window_of(proc.pid, timeout=hold + 15)
            time.sleep(max(0.0, load.at + hold - mono()))
            procs = snapshot(proc.pid, markers)
            known.update(p["pid"] for p in procs)
            res["procs"] = procs
            res["pss_kb"] = sum(p["pss"] for p in procs)
            res["unique_kb"] = footprint_kb([p["pid"] for p in procs])
            self.close(res, proc, fd, rid, close)
            if close == "latency":
                res["latency_ms"] = arrival_delays(read(rundir / "output.log") or b"")
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            os.close(fd)
            res["exit_code"] = proc.returncode
            self.cleanup(res, proc.pid, known, markers)
            self.current = None
            self.server.forget(rid)
            shutil.rmtree(rundir, ignore_errors=True)
            time.sleep(SETTLE)
        return res

    def close(self, res, proc, fd, rid, close):
        if close == "none":
            return
        if close == "closeself":
            pid = proc.pid
            renderer = [p["pid"] for p in res["procs"] if p["role"].startswith("renderer")]

            def hook(kind):
                if kind in ("idle-begin", "idle-end", "calls-begin", "calls-drained"):
                    return cpu_ns(pid), cpu_ns(renderer[0]) if renderer else None
                return None

            self.server.hooks[rid] = hook
            self.server.release(rid, "closeself")
            ended = wait_pidfd(fd, EXIT_TIMEOUT)
            if not ended:
                res["error"] = "closeSelf did not end the program"
                return
            res["exit_at"] = ended[0]
            calling = self.server.find(rid, "calling")
            if calling:
                # The page calls at the wall-clock instant it reported ahead of time.
                res["closeself_ms"] = ended[1] * 1000 - float(calling.body)
            self.bridge(res, rid)
            return
        if close == "latency":
            self.server.release(rid, "latency")
            if not self.server.wait_event(rid, "latency-done", 30,
                                          alive=lambda: proc.poll() is None):
                res["error"] = "the latency calls did not finish"
            proc.send_signal(signal.SIGTERM)
            wait_pidfd(fd, EXIT_TIMEOUT)
            return
        wid = res.get("window")
        self.server.release(rid, "idle")
        time.sleep(0.1)
        t = mono()
        if close == "sigterm":
            proc.send_signal(signal.SIGTERM)
        elif close == "sigkill":
            proc.send_signal(signal.SIGKILL)
        elif close == "wm":
            if not wid:
                res["error"] = "no window found: %r" % self.display.run("wmctrl", "-l", "-p")
                return
            self.display.run("wmctrl", "-i", "-c", wid)
        ended = wait_pidfd(fd, EXIT_TIMEOUT)
        if not ended:
            res["error"] = "%s did not end the program" % close
            return
        res["exit_at"] = ended[0]
        res["close_ms"] = (ended[0] - t) * 1000
        quit = self.server.find(rid, "quitrtc")
        if quit:
            res["quitrtc_ms"] = (quit.at - t) * 1000

    def bridge(self, res, rid):
        ev = {k: self.server.find(rid, k)
              for k in ("idle-begin", "idle-end", "calls-begin", "calls-end", "calls-drained")}
        if not all(ev.values()):
            return
        info = json.loads(ev["calls-end"].body)
        res["call_page_us"] = info["per_ms"] * 1000
        res["sync_rtt_ms"] = info["rtt_ms"]
        n = info["n"]
        for i, name in ((0, "call_browser_us"), (1, "call_renderer_us")):
            a, b = ev["idle-begin"].extra[i], ev["idle-end"].extra[i]
            c, d = ev["calls-begin"].extra[i], ev["calls-drained"].extra[i]
            if None in (a, b, c, d):
                continue
            idle_rate = (b - a) / (ev["idle-end"].at - ev["idle-begin"].at)
            busy = (d - c) - idle_rate * (ev["calls-drained"].at - ev["calls-begin"].at)
            res[name] = busy / n / 1000

    def cleanup(self, res, root, known, markers):
        """Waits (bounded) for the run's other processes to end, then kills what is left."""
        start = res.get("exit_at", mono())
        deadline = mono() + 10
        while mono() < deadline and not all(gone(p) for p in known):
            time.sleep(0.005)
        if all(gone(p) for p in known):
            res["tree_ms"] = (mono() - start) * 1000
        for pid in family(root, markers) | {p for p in known if not gone(p)}:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


# ---------------------------------------------------------------------------------------------
# Figures and tables.


def spread(values, fmt="%.0f"):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    med = statistics.median(values)
    return "%s [%s–%s] (n=%d)" % (fmt % med, fmt % min(values), fmt % max(values), len(values))


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    return "\n".join([line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] +
                     [line(r) for r in rows])


def machine():
    model = "?"
    for line in (read("/proc/cpuinfo") or b"").decode().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    mem = (read("/proc/meminfo") or b"").decode().split("\n")[0].split()[1]
    chromium = subprocess.run([CHROMIUM, "--version"], capture_output=True, text=True,
                              env={"PATH": "/usr/bin:/bin"}).stdout.strip()
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6webenginecore6"],
                        capture_output=True, text=True).stdout.strip()
    return ("%s; nproc %d; %s; %.0f GiB; kernel %s; %s; Qt WebEngine %s; user %s"
            % (datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), os.cpu_count(), model,
               int(mem) / 1048576, platform.release(), chromium, qt,
               "root" if IS_ROOT else "uid %d" % os.geteuid()))


def role_table(results):
    """Median PSS per process role over the runs of one program."""
    per_role = collections.defaultdict(list)
    counts = collections.defaultdict(list)
    for r in results:
        by = collections.defaultdict(lambda: [0, 0, 0, 0])
        n = collections.Counter()
        for p in r.get("procs", []):
            v = by[p["role"]]
            v[0] += p["pss"]
            v[1] += p["anon"]
            v[2] += p["file"]
            v[3] += p["shmem"]
            n[p["role"]] += 1
        for role, v in by.items():
            per_role[role].append(v)
            counts[role].append(n[role])
    rows = []
    for role, vs in sorted(per_role.items(), key=lambda kv: -med([v[0] for v in kv[1]])):
        rows.append([role, "%g" % med(counts[role]),
                     spread([v[0] / 1024 for v in vs], "%.1f"),
                     "%.1f" % (med([v[1] for v in vs]) / 1024),
                     "%.1f" % (med([v[2] for v in vs]) / 1024),
                     "%.1f" % (med([v[3] for v in vs]) / 1024)])
    return table(["process (--type=)", "count", "PSS MiB median [min–max]", "anon", "file",
                  "shmem"], rows)


def mark(ok):
    return "met" if ok else "MISSED"


def write_section(name, text):
    """Replaces this mode's section of results.md, keeping the other mode's."""
    begin, end = "<!-- %s -->" % name, "<!-- /%s -->" % name
    old = RESULTS.read_text() if RESULTS.exists() else "# Benchmark results\n"
    block = "%s\n%s\n%s" % (begin, text.strip(), end)
    if begin in old and end in old:
        new = old[:old.index(begin)] + block + old[old.index(end) + len(end):]
    else:
        new = old.rstrip() + "\n\n" + block + "\n"
    RESULTS.write_text(new)


def release_summary():
    """Both releases side by side: the medians of each release's main section."""
    text = RESULTS.read_text() if RESULTS.exists() else ""
    sections = re.findall(r"<!-- (main(?:-debian-\d+)?) -->\n(.*?)<!-- /\1 -->", text, re.S)

    def cell(body, label, column):
        row = re.search(r"^\| %s +\|(.*)$" % re.escape(label), body, re.M)
        return row.group(1).split("|")[column - 1].split()[0] if row else "?"

    def found(pattern, body):
        m = re.search(pattern, body)
        return m.group(1).strip() if m else "?"

    rows = [["release"], ["Qt WebEngine (Debian package)"], ["engine lunvar reports"],
            ["lunvar start → load (ms)"], ["lunvar PSS 3 s after load (MiB)"],
            ["lunvar / chromium --app: start"], ["lunvar / chromium --app: PSS"],
            ["lunvar / minimal window: start"], ["lunvar / minimal window: PSS"],
            ["closeSelf → exit (ms)"], ["SIGTERM → exit (ms)"], ["measured"]]
    for name, body in sections:
        release = found(r"## Main benchmark, (Debian \d+)", body)
        values = [release if release != "?" else "Debian 12 (older run)",
                  found(r"Qt WebEngine ([^;]+);", body),
                  found(r"lunvar ([\d.]+);", body),
                  cell(body, "lunvar", 1), cell(body, "lunvar", 5),
                  cell(body, "lunvar / chromium-app", 1), cell(body, "lunvar / chromium-app", 3),
                  cell(body, "lunvar / minimal", 1), cell(body, "lunvar / minimal", 3),
                  cell(body, "closeSelf(right key) at an instant set beforehand (page clock) "
                       "→ exit (waitpid)", 1),
                  cell(body, "SIGTERM → exit", 1), found(r"Machine: ([^;]+);", body)]
        for row, value in zip(rows, values):
            row.append(value)
    return ("## Both releases\n\nMedians from each release's main section below, each run on "
            "this machine (Debian 13 inside the root that scripts/deb13.sh makes).\n\n" +
            table(rows[0], rows[1:]))


def write_release_summary():
    begin, end = "<!-- releases -->", "<!-- /releases -->"
    old = RESULTS.read_text()
    block = "%s\n%s\n%s" % (begin, release_summary(), end)
    if begin in old and end in old:
        new = old[:old.index(begin)] + block + old[old.index(end) + len(end):]
    else:
        title, _, rest = old.partition("\n")
        new = title + "\n\n" + block + "\n" + rest
    RESULTS.write_text(new)


# ---------------------------------------------------------------------------------------------
# The main benchmark.


def main_bench(args, runner, progs, traced=None):
    lunvar, chromium, minimal = progs
    log("warm-up: one unrecorded run of each program")
    for p in progs:
        runner.run(p)
    # Per round: two interleaved triples, lunvar closing by closeSelf and by SIGTERM in them
    # (the others close by SIGTERM), then lunvar alone for the window-manager close and for
    # SIGKILL, the teardown floor. All lunvar runs are alike up to their close.
    plan = [[(lunvar, "closeself"), (chromium, "sigterm"), (minimal, "sigterm")],
            [(lunvar, "sigterm"), (chromium, "sigterm"), (minimal, "sigterm")],
            [(lunvar, "wm")], [(lunvar, "sigkill")]]
    if traced:
        plan.append([(traced, "latency")])
    triples, single, latency = [], [], []
    for rnd in range(args.rounds):
        for group in plan:
            got = []
            for p, mode in group:
                r = runner.run(p, close=mode)
                got.append(r)
                log("round %d %-8s %-9s start %s ms, PSS %s MiB, close %s ms%s" % (
                    rnd + 1, p.name, mode, fmt(r.get("start_ms")),
                    fmt(r.get("pss_kb"), 1 / 1024), fmt(r.get("close_ms", r.get("closeself_ms"))),
                    ("  ERROR " + r["error"]) if "error" in r else ""))
            if len(got) == 3:
                triples.append(got)
            else:
                (latency if got[0]["close"] == "latency" else single).append(got[0])
    return report_main(args, triples, single, latency)


def fmt(v, scale=1.0):
    return "-" if v is None else "%.1f" % (v * scale)


def ratio_list(triples, i, j, key):
    out = []
    for t in triples:
        a, b = t[i].get(key), t[j].get(key)
        if a and b:
            out.append(a / b)
    return out


def report_main(args, triples, single, latency):
    L = [t[0] for t in triples] + single
    C = [t[1] for t in triples]
    M = [t[2] for t in triples]
    names = [("lunvar", L), ("chromium --app", C), ("minimal Qt WebEngine window", M)]
    out = ["## Main benchmark" + RELEASE_TITLE, "", "lunvar: %s%s" % (args.lunvar, (" with " + args.lunvar_flags)
                                                    if args.lunvar_flags else ""), "",
           "Machine: " + machine(), "",
           "Engine, as each reports it (user agent's Chrome/): " + "; ".join(
               "%s %s" % (name, ", ".join(sorted({r.get("engine") for r in rs
                                                   if r.get("engine")})) or "?")
               for name, rs in names), "",
           "Rounds: %d; %d interleaved triples (lunvar, chromium --app, minimal) and %d more "
           "lunvar runs (window-manager close, SIGKILL); each run with a fresh copy or "
           "profile. Figures are median [min–max] (n); ratios are taken within each triple."
           % (args.rounds, len(triples), len(single)), ""]

    rows = []
    for name, rs in names:
        rows.append([name, spread([r.get("start_ms") for r in rs]),
                     spread([r.get("cpu_ms") for r in rs]),
                     spread([r.get("nav_ms") for r in rs]),
                     spread([r.get("page_ms") for r in rs], "%.1f"),
                     spread([r.get("pss_kb") and r["pss_kb"] / 1024 for r in rs], "%.1f"),
                     spread([r.get("unique_kb") and r["unique_kb"] / 1024 for r in rs], "%.1f")])
    out += ["### Start and memory", "",
            table(["program", "spawn → load report (ms)", "CPU used by then (ms)",
                   "spawn → navigation start (ms)",
                   "navigation start → load (ms)", "PSS 3 s after load (MiB)",
                   "PSS if alone (MiB)"], rows), ""]

    ratios = [
        ("lunvar / chromium-app", 0, 1), ("minimal / chromium-app", 2, 1),
        ("lunvar / minimal", 0, 2)]
    rows = []
    for label, i, j in ratios:
        rows.append([label, spread(ratio_list(triples, i, j, "start_ms"), "%.3f"),
                     spread(ratio_list(triples, i, j, "cpu_ms"), "%.3f"),
                     spread(ratio_list(triples, i, j, "pss_kb"), "%.3f"),
                     spread(ratio_list(triples, i, j, "unique_kb"), "%.3f")])
    out += ["### Ratios (per interleaved triple)", "",
            table(["ratio", "start", "CPU to load", "PSS", "PSS if alone"], rows), ""]

    by = lambda mode: [r for r in L if r["close"] == mode]
    cs, term, wm, kill = by("closeself"), by("sigterm"), by("wm"), by("sigkill")
    rows = [
        ["closeSelf(right key) at an instant set beforehand (page clock) → exit (waitpid)",
         spread([r.get("closeself_ms") for r in cs], "%.1f")],
        ["SIGTERM → exit", spread([r.get("close_ms") for r in term], "%.1f")],
        ["SIGTERM → quitRTC report arrives", spread([r.get("quitrtc_ms") for r in term], "%.1f")],
        ["window-manager close (wmctrl -c) → exit", spread([r.get("close_ms") for r in wm], "%.1f")],
        ["window-manager close → quitRTC report arrives",
         spread([r.get("quitrtc_ms") for r in wm], "%.1f")],
        ["SIGKILL → exit (teardown floor)", spread([r.get("close_ms") for r in kill], "%.1f")],
        ["exit → last helper gone (all lunvar runs)", spread([r.get("tree_ms") for r in L], "%.1f")],
        ["chromium --app: SIGTERM → exit (for comparison)",
         spread([r.get("close_ms") for r in C], "%.1f")],
        ["minimal: SIGTERM → exit (for comparison)",
         spread([r.get("close_ms") for r in M], "%.1f")],
    ]
    out += ["### Closing (lunvar, ms)", "", table(["what", "ms"], rows), ""]

    floor = med([r.get("close_ms") for r in kill])
    upper = med([r.get("closeself_ms") for r in cs])
    delays = [d for r in latency for d in r.get("latency_ms") or []]
    one_way = med(delays)
    estimate = upper - floor if upper is not None and floor is not None else None
    rows = [
        ["wrong-key closeSelf, page side: mean of 10 000 calls (µs/call)",
         spread([r.get("call_page_us") for r in cs], "%.2f")],
        ["wrong-key closeSelf, renderer CPU, all threads (µs/call)",
         spread([r.get("call_renderer_us") for r in cs], "%.2f")],
        ["wrong-key closeSelf, browser CPU to receive, decode, reject (µs/call)",
         spread([r.get("call_browser_us") for r in cs], "%.2f")],
        ["one close request, upper bound: closeSelf → exit (ms)",
         spread([r.get("closeself_ms") for r in cs], "%.2f")],
        ["one close request, estimate: median closeSelf → exit − median SIGKILL → exit (ms)",
         "n/a" if estimate is None else "%.2f" % estimate],
        ["synchronous report round trip, for reference (ms)",
         spread([r.get("sync_rtt_ms") for r in cs], "%.2f")],
        ["one close request, one way: page call → browser's console handler, traced build, "
         "every call of every round (ms)", spread(delays, "%.2f")],
        ["the same, median per traced run (ms)",
         spread([med(r.get("latency_ms") or [None]) for r in latency], "%.2f")],
    ]
    out += ["### Bridge (page → browser-side closeSelf handler)", "",
            table(["what", "value"], rows), ""]

    for name, rs in names:
        out += ["### Per-process PSS: %s (3 s after load)" % name, "", role_table(rs), ""]

    # Targets.
    r_start_min = med(ratio_list(triples, 0, 2, "start_ms"))
    r_pss_min = med(ratio_list(triples, 0, 2, "pss_kb"))
    r_start_chr = med(ratio_list(triples, 0, 1, "start_ms"))
    r_pss_chr = med(ratio_list(triples, 0, 1, "pss_kb"))
    r_fp_min = med(ratio_list(triples, 0, 2, "unique_kb"))
    r_fp_chr = med(ratio_list(triples, 0, 1, "unique_kb"))
    close_term = med([r.get("close_ms") for r in term])
    close_wm = med([r.get("close_ms") for r in wm])
    page_us = med([r.get("call_page_us") for r in cs])
    browser_us = med([r.get("call_browser_us") for r in cs])
    targets = []

    def target(label, value, ok, shown):
        targets.append([label, shown if value is not None else "n/a",
                        mark(value is not None and ok)])

    f3 = lambda v: "%.3f" % v if v is not None else ""
    target("lunvar start ≤ 1.02 × minimal", r_start_min, r_start_min and r_start_min <= 1.02,
           f3(r_start_min))
    target("lunvar PSS ≤ 1.02 × minimal", r_pss_min, r_pss_min and r_pss_min <= 1.02,
           f3(r_pss_min))
    target("lunvar PSS-if-alone ≤ 1.02 × minimal", r_fp_min, r_fp_min and r_fp_min <= 1.02,
           f3(r_fp_min))
    target("lunvar start ≤ 0.6 × chromium --app", r_start_chr, r_start_chr and r_start_chr <= 0.6,
           f3(r_start_chr))
    target("lunvar PSS ≤ 0.7 × chromium --app", r_pss_chr, r_pss_chr and r_pss_chr <= 0.7,
           f3(r_pss_chr))
    target("lunvar PSS-if-alone ≤ 0.7 × chromium --app", r_fp_chr,
           r_fp_chr and r_fp_chr <= 0.7, f3(r_fp_chr))
    target("closeSelf → gone < 100 ms", upper, upper and upper < 100,
           "%.1f ms" % upper if upper else "")
    target("SIGTERM → gone < 1 s", close_term, close_term and close_term < 1000,
           "%.1f ms" % close_term if close_term else "")
    target("window-manager close → gone < 1 s", close_wm, close_wm and close_wm < 1000,
           "%.1f ms" % close_wm if close_wm else "")
    target("bridge latency < 1 ms (one way, traced build)", one_way,
           one_way is not None and one_way < 1, "%.2f ms" % one_way if one_way is not None
           else "")
    cost = (page_us or 0) + (browser_us or 0)
    target("bridge latency < 1 ms (CPU per message: page + browser)",
           page_us, page_us is not None and cost < 1000, "%.3f ms" % (cost / 1000))
    out += ["### Targets", "", table(["target", "measured (median)", ""], targets), ""]

    errors = [(r["prog"], r["close"], r["error"]) for t in triples for r in t if "error" in r]
    errors += [(r["prog"], r["close"], r["error"]) for r in single + latency if "error" in r]
    # lunvar ends with 0 from closeSelf and from either close request.
    errors += [(r["prog"], r["close"], "exit code %s" % r.get("exit_code")) for r in L
               if r["close"] != "sigkill" and "error" not in r and r.get("exit_code") != 0]
    if errors:
        out += ["### Errors", ""] + ["- %s (%s): %s" % e for e in errors] + [""]
    out += [NOTES_MAIN]
    return "\n".join(out)


NOTES_MAIN = """\
Notes: start = process spawn (driver's clock) → arrival at the loopback server of the request
the page sends from its load handler; "navigation start" is the page's performance.timeOrigin
against the spawn time (same machine clock). lunvar and the minimal window run with
--disable-gpu --disable-gpu-compositing (lunvar's own switches; the minimal window gets them
through QTWEBENGINE_CHROMIUM_FLAGS); chromium --app runs with its defaults plus
--no-first-run --disable-background-networking --disable-component-update --disable-sync
(and --no-sandbox as root), started through Debian's /usr/bin/chromium wrapper. PSS sums
/proc/<pid>/smaps_rollup over the program's process, its descendants and (lunvar) any process
whose environment names the copy's QTWEBENGINEPROCESS_PATH. Bridge: the page-side figure is
wall time in the page per wrong-key call (binding, encoding, console message handed to the
engine); the browser figure is browser-process CPU (all threads, schedstat) while the 10 000
messages were received, decoded and rejected, minus its idle rate; the upper bound runs from
the instant at which the page calls closeSelf with the right key (set 50 ms ahead and reported
to the server first, then waited for in the page) to waitpid on the same machine clock, and so
includes the engine's console IPC, the handler and the kernel's teardown of the process; the
estimate subtracts the SIGKILL → exit floor measured on the same build. The one-way figure
comes from a build of this tree with one line added to the browser's console handler, which
prints the wall-clock time of each message's arrival: the page sends 50 wrong-key close
requests per run, 40 ms apart, each carrying the page's own time of the call
(performance.timeOrigin + now(), 0.1 ms resolution) as its key; decoding and the key compare
come after the arrival (see the browser CPU per message)."""


# ---------------------------------------------------------------------------------------------
# Exploration: engine switches and settings, each against plain lunvar in the same rounds.


CANDIDATES = [
    ("lunvar", ""),
    ("+ --single-process", "--single-process"),
    ("+ --enable-low-end-device-mode", "--enable-low-end-device-mode"),
    ("+ --disable-extensions", "--disable-extensions"),
    ("+ --js-flags=--optimize-for-size", "--js-flags=--optimize-for-size"),
    ("+ --num-raster-threads=1", "--num-raster-threads=1"),
    ("+ --disable-features=(unneeded)",
     "--disable-features=BackForwardCache,SpareRendererForSitePerProcess,PrintCompositorLPAC,"
     "MediaRouter,DialMediaRouteProvider,WebBluetooth,Translate,AutofillServerCommunication"),
    # A call starts these two as utility processes; Qt merges these lists with its own.
    ("+ audio and video capture services in the browser",
     "--disable-features=AudioServiceOutOfProcess "
     "--enable-features=RunVideoCaptureServiceInBrowserProcess"),
]


def explore(args, runner, lunvar_exe, minimal_exe, probe_exe):
    progs = [Program(name, "lunvar", lunvar_exe, flags) for name, flags in CANDIDATES]
    if args.candidates is not None or args.also:
        wanted = args.candidates or []
        progs = [p for p in progs if p.name == "lunvar" or any(c in p.name for c in wanted)]
    for path in args.also or []:
        exe = pathlib.Path(path).resolve()
        progs.append(Program("lunvar at " + path, "lunvar", exe))
        progs += [Program("lunvar at %s %s" % (path, p.name), "lunvar", exe, p.flags)
                  for p in list(progs) if p.exe == lunvar_exe and p.flags]
    if args.also:
        progs.append(Program("minimal", "qt", minimal_exe))
        return explore_run(args, runner, progs, lunvar_exe)
    progs.append(Program("minimal", "qt", minimal_exe))
    # The minimal window with lunvar as its helper executable, the way lunvar itself runs them.
    hop = runner.tmp / "hop" / "lunvar"
    hop.parent.mkdir()
    shutil.copy2(lunvar_exe, hop)
    progs.append(Program("minimal + lunvar as its helper", "qt", minimal_exe, env={
        "QTWEBENGINEPROCESS_PATH": str(hop), "LUNVAR_ENGINE_HELPER": str(hop)}))
    if probe_exe:
        progs.append(Program("minimal + disk profile", "qt", probe_exe,
                             env={"PROBE_DISK_PROFILE": "1"}))
        progs.append(Program("minimal + disk profile + script + console", "qt", probe_exe,
                             env={"PROBE_DISK_PROFILE": "1", "PROBE_SCRIPT": "1",
                                  "PROBE_CONSOLE": "1"}))
    return explore_run(args, runner, progs, lunvar_exe)


def explore_run(args, runner, progs, lunvar_exe):
    base = progs[0]
    log("explore: %d programs × %d rounds" % (len(progs), args.rounds))
    results = collections.defaultdict(list)
    rounds = []
    for p in progs:  # warm-up
        runner.run(p)
    for rnd in range(args.rounds):
        this = {}
        for p in progs:
            r = runner.run(p, close="sigterm")
            results[p.name].append(r)
            this[p.name] = r
            log("round %d %-50s start %s ms, PSS %s MiB, close %s ms%s" % (
                rnd + 1, p.name, fmt(r.get("start_ms")), fmt(r.get("pss_kb"), 1 / 1024),
                fmt(r.get("close_ms")), ("  ERROR " + r["error"]) if "error" in r else ""))
        rounds.append(this)

    def ratios(name, key):
        out = []
        for rd in rounds:
            a, b = rd[name].get(key), rd[base.name].get(key)
            if a and b:
                out.append(a / b)
        return out

    rows = []
    for p in progs:
        rs = results[p.name]
        procs = collections.Counter()
        for r in rs[:1]:
            for x in r.get("procs", []):
                procs[x["role"]] += 1
        rows.append([p.name,
                     spread([r.get("start_ms") for r in rs]),
                     spread(ratios(p.name, "start_ms"), "%.3f"),
                     spread([r.get("cpu_ms") for r in rs]),
                     spread(ratios(p.name, "cpu_ms"), "%.3f"),
                     spread([r.get("pss_kb") and r["pss_kb"] / 1024 for r in rs], "%.1f"),
                     spread(ratios(p.name, "pss_kb"), "%.3f"),
                     spread([r.get("unique_kb") and r["unique_kb"] / 1024 for r in rs], "%.1f"),
                     spread(ratios(p.name, "unique_kb"), "%.3f"),
                     spread([r.get("close_ms") for r in rs]),
                     ", ".join("%s×%d" % kv for kv in sorted(procs.items()))])
    title = "lunvar builds" if args.also else "switches and settings"
    out = ["## Exploration: " + title, "", "lunvar: %s" % args.lunvar, "",
           "Machine: " + machine(), "",
           "Each program once per round, interleaved, %d rounds; ratios against plain lunvar in "
           "the same round." % args.rounds, "",
           table(["variant", "start ms", "start / lunvar", "CPU to load ms", "CPU / lunvar",
                  "PSS MiB", "PSS / lunvar",
                  "PSS if alone MiB", "if alone / lunvar", "SIGTERM → exit ms", "processes"],
                 rows), ""]

    log("explore: call check (getUserMedia + local RTCPeerConnection pair) per variant")
    rows = []
    for p in progs:
        if p.kind != "lunvar":
            continue  # the bare windows grant no camera or microphone
        got = {}

        def wait_call(res, proc, rid, markers, got=got):
            ev = runner.server.wait_event(rid, "callcheck", 30, alive=lambda: proc.poll() is None)
            got["result"] = json.loads(ev.body) if ev else {"ok": False, "error": "no report"}
            got["procs"] = snapshot(proc.pid, markers)
            got["unique"] = footprint_kb([x["pid"] for x in got["procs"]])

        r = runner.run(p, close="sigterm", page="call", hold=0, on_loaded=wait_call)
        c = got.get("result", {"ok": False, "error": r.get("error")})
        procs = got.get("procs", [])
        roles = collections.Counter(x["role"] for x in procs)
        rows.append([p.name, "works" if c.get("ok") else "FAILS",
                     "%s; pc %s; remote %s %s; audio bytes %s; storage %s; cookie %s%s" % (
                         c.get("gum"), c.get("pc"), c.get("remoteTracks"),
                         c.get("remoteVideo"), c.get("audioBytes"), c.get("localStorage"),
                         c.get("cookie"), ("; " + c["error"]) if c.get("error") else ""),
                     "%.1f" % (sum(x["pss"] for x in procs) / 1024) if procs else "-",
                     "%.1f" % (got["unique"] / 1024) if got.get("unique") else "-",
                     ", ".join("%s×%d" % kv for kv in sorted(roles.items()))])
        log("call check %-50s %s" % (p.name, rows[-1][1:3]))
    out += ["### Does a call page still work?", "",
            "Page with getUserMedia (fake devices), a local RTCPeerConnection pair carrying "
            "audio and video, the remote video playing without a click, localStorage and a "
            "cookie. Processes and PSS once the call runs.", "",
            table(["variant", "call page", "details", "PSS in call MiB",
                   "PSS if alone in call MiB", "processes in call"],
                  rows), ""]

    out += ["### Starting a helper as lunvar", "", helper_cost(lunvar_exe, runner.tmp), ""]
    return "\n".join(out)


def helper_cost(lunvar_exe, tmp):
    """Every engine helper is lunvar itself: what loading lunvar costs against the engine's own
    helper executable. Without the browser's marker a --type= start returns right after the
    libraries are loaded; QtWebEngineProcess --version loads its own and prints a line."""
    folder = tmp / "helper"
    folder.mkdir()
    exe = folder / "lunvar"
    shutil.copy2(lunvar_exe, exe)
    env = {"PATH": "/usr/bin:/bin", "HOME": str(folder)}

    def timed(argv, env):
        t = mono()
        p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, ru = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        return (mono() - t) * 1000, (ru.ru_utime + ru.ru_stime) * 1000

    runs = {"lunvar": [], "true": [], "qt": []}
    for _ in range(21):
        runs["lunvar"].append(timed([str(exe), "--type=zygote"], env))
        runs["true"].append(timed(["/bin/true"], env))
        runs["qt"].append(timed([str(qt_helper_copy or QT_HELPER), "--version"], env))
    shutil.rmtree(folder, ignore_errors=True)
    wall = {k: [w for w, _ in v] for k, v in runs.items()}
    cpu = {k: [c for _, c in v] for k, v in runs.items()}
    rows = [["lunvar --type=zygote, no marker (load, return)", spread(wall["lunvar"], "%.1f"),
             spread(cpu["lunvar"], "%.1f")],
            ["QtWebEngineProcess --version", spread(wall["qt"], "%.1f"),
             spread(cpu["qt"], "%.1f")],
            ["/bin/true", spread(wall["true"], "%.1f"), spread(cpu["true"], "%.1f")],
            ["lunvar − QtWebEngineProcess (median difference)",
             "%.1f" % (statistics.median(wall["lunvar"]) - statistics.median(wall["qt"])),
             "%.1f" % (statistics.median(cpu["lunvar"]) - statistics.median(cpu["qt"]))]]
    return table(["what (21 interleaved runs)", "wall ms", "CPU ms (user+sys)"], rows)


# ---------------------------------------------------------------------------------------------


# The traced build prints this line for each console message the page sends, as it arrives.
TRACE_LINE = re.compile(rb"^LUNVAR-TRACE ([0-9.]+) .*lvlat([0-9.]+)", re.M)


def arrival_delays(log_bytes):
    """Page call → arrival in the browser's console handler, ms, one per latency call."""
    return [float(m.group(1)) - float(m.group(2)) for m in TRACE_LINE.finditer(log_bytes)]


def build_traced(tmp):
    """lunvar built from this tree with one trace line added where the page's console messages
    arrive in the browser (wall clock), so that the bridge's one-way latency can be read.
    Returns the executable, or None and why."""
    src = tmp / "traced-src"
    src.mkdir()
    for name in ("CMakeLists.txt", "src", "res", "packaging"):
        (shutil.copytree if (ROOT / name).is_dir() else shutil.copy2)(ROOT / name, src / name)
    target = src / "src/platform/uCEFChromium.cpp"
    code = target.read_text()
    anchor = "    FConsole(message);\n"
    if code.count(anchor) != 1:
        return None, "the console handler was not found in src/platform/uCEFChromium.cpp"
    code = "#include <cstdio>\n#include <ctime>\n" + code.replace(anchor, (
        "    { timespec ts; clock_gettime(CLOCK_REALTIME, &ts);\n"
        "      fprintf(stderr, \"LUNVAR-TRACE %.3f %s\\n\", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6,\n"
        "              message.right(60).toUtf8().constData()); }\n") + anchor)
    target.write_text(code)
    out = tmp / "traced-build"
    failed = cmake_build(src, out, "RelWithDebInfo", "-DLUNVAR_BUILD_TESTS=OFF")
    if failed:
        return None, "the traced build failed: " + failed[-300:]
    return out / "lunvar", None


def cmake_build(src, out, build_type, *options):
    """Configures and builds src into out; the tool's output if a step failed, else None."""
    cfg = ["cmake", "-S", str(src), "-B", str(out), "-DCMAKE_BUILD_TYPE=" + build_type, *options]
    if shutil.which("ninja"):
        cfg += ["-G", "Ninja"]
    for cmd in (cfg, ["cmake", "--build", str(out)]):
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=1200)
        if r.returncode != 0:
            return r.stdout + r.stderr
    return None


def build_minimal(tmp):
    """Builds bench/minimal into a temporary folder; returns (minimal, probe or None)."""
    out = tmp / "minimal-build"
    failed = cmake_build(HERE / "minimal", out, "Release")
    if failed:
        raise SystemExit("building bench/minimal failed:\n" + failed)
    probe = out / "probe"
    return out / "minimal", probe if probe.exists() else None


def snapshot_binary(exe, tmp):
    """One copy of the build for the whole session (others may rebuild it meanwhile); every
    run copies from this one. Waits, bounded, for a build in progress to settle."""
    for _ in range(60):
        a = exe.stat()
        time.sleep(0.5)
        b = exe.stat()
        if (a.st_size, a.st_mtime_ns) == (b.st_size, b.st_mtime_ns) and os.access(exe, os.X_OK) \
                and read(exe)[:4] == b"\x7fELF":
            break
    (tmp / "build").mkdir()
    copy = tmp / "build" / "lunvar"
    shutil.copy2(exe, copy)
    log("lunvar: %s (built %s)" % (exe, datetime.datetime.fromtimestamp(b.st_mtime)
                                   .strftime("%Y-%m-%d %H:%M:%S")))
    return copy


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--explore", action="store_true",
                    help="try engine switches and settings instead of the main benchmark")
    ap.add_argument("--candidates", nargs="*", help="explore only variants whose name has these")
    ap.add_argument("--also", nargs="*", metavar="PATH",
                    help="explore: compare these lunvar builds with --lunvar and the minimal "
                         "window instead of the switches (own section in results.md)")
    ap.add_argument("--lunvar", default=os.environ.get("LUNVAR_BINARY",
                                                       str(ROOT / "build" / "lunvar")))
    ap.add_argument("--lunvar-flags", default="",
                    help="extra engine switches for lunvar (QTWEBENGINE_CHROMIUM_FLAGS)")
    ap.add_argument("--no-write", action="store_true", help="print only; leave results.md")
    args = ap.parse_args()
    if args.rounds < 1 or args.rounds > 100:
        raise SystemExit("--rounds must be 1..100")
    names = sorted(n for _, n in socket.if_nameindex())
    if names != ["lo"]:
        raise SystemExit("run me through bench/run.sh: this needs a network namespace with only "
                         "loopback (found %s)" % names)
    lunvar_exe = pathlib.Path(args.lunvar).resolve()
    if not lunvar_exe.is_file():
        raise SystemExit("no lunvar binary at %s (cmake --build build)" % lunvar_exe)
    if not os.access(CHROMIUM, os.X_OK):
        raise SystemExit("chromium is not installed")

    # A stop request unwinds through the finally below, which ends what was started.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(130))
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="lunvar-bench-"))
    display = server = runner = None
    try:
        lunvar_exe = snapshot_binary(lunvar_exe, tmp)
        log("building the minimal window")
        minimal_exe, probe_exe = build_minimal(tmp)
        global qt_helper_copy
        (tmp / "qt-helper").mkdir()
        qt_helper_copy = tmp / "qt-helper" / "QtWebEngineProcess"
        shutil.copy2(QT_HELPER, qt_helper_copy)
        display = Display(tmp)
        server = Server()
        runner = Runner(tmp, display, server)
        started = mono()
        if args.explore:
            text = explore(args, runner, lunvar_exe, minimal_exe, probe_exe)
            section = "explore-builds" if args.also else "explore"
        else:
            progs = [Program("lunvar", "lunvar", lunvar_exe, args.lunvar_flags),
                     Program("chromium", "chromium", CHROMIUM),
                     Program("minimal", "qt", minimal_exe)]
            log("building lunvar with the bridge trace")
            traced_exe, why = build_traced(tmp)
            if why:
                log("no one-way bridge figure: " + why)
            traced = traced_exe and Program("lunvar traced", "lunvar", traced_exe,
                                            args.lunvar_flags)
            text = main_bench(args, runner, progs, traced)
            section = "main" + RELEASE_SECTION
        text += "\n\nRun time: %.0f s.\n" % (mono() - started)
        print(text)
        if not args.no_write:
            write_section(section, text)
            if section.startswith("main"):
                write_release_summary()
            log("written to %s" % RESULTS)
    finally:
        if runner and runner.current:
            proc, known, markers = runner.current
            for pid in family(proc.pid, markers) | known:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        if server:
            server.shutdown()
            server.server_close()
        if display:
            display.stop()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
