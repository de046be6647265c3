"""Test harness: a private X display, a recording loopback web server and the real program.

Everything here runs inside a network namespace that has only loopback; see conftest.py.
"""

import http.server
import importlib.util
import json
import os
import pathlib
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = pathlib.Path(__file__).resolve().parent
PAGES = HERE / "pages"
ROOT = HERE.parent.parent

# Test-only engine switches: fake camera and microphone, and WebRTC over loopback.
TEST_FLAGS = "--use-fake-device-for-media-stream --allow-loopback-in-peer-connection"


NOBODY = 65534


def can_run_as(uid):
    """Whether the tests may start the program as uid: as root, where that uid is mapped (an
    ordinary user's `unshare -r` namespace holds no uid but 0)."""
    if os.geteuid() != 0:
        return False
    with open("/proc/self/uid_map") as f:
        return any(int(inner) <= uid < int(inner) + int(count)
                   for inner, _, count in (line.split() for line in f))


def binary():
    return pathlib.Path(os.environ.get("LUNVAR_BINARY", ROOT / "build" / "lunvar")).resolve()


def qt_webengine():
    """Qt WebEngine's version as Debian packages it ("6.10" for 6.10.2+dfsg-3~bpo13+1): the
    backport calls itself 6.8.2 to Qt, so only the package tells the two apart."""
    got = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6webenginecore6"],
                         capture_output=True, text=True).stdout
    found = re.match(r"(?:\d+:)?(\d+\.\d+)", got)
    return found.group(1) if found else ""


# What a page's getDisplayMedia gets when a share is refused once the engine has asked for the
# picker: Qt WebEngine 6.10 turns the cancel of its request into AbortError, where 6.4 and 6.8
# give NotAllowedError (README, platform notes). A refusal of the permission itself is
# NotAllowedError on all.
def share_refused():
    return {"error": "AbortError" if qt_webengine() == "6.10" else "NotAllowedError"}


def wait_until(predicate, timeout, interval=0.05):
    """Polls until predicate() is truthy; returns its value, or None at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)



def end_processes(*procs):
    """Terminates each process that was started (None: not started), killing any that lingers."""
    for p in procs:
        if p is None:
            continue
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def as_user(uid):
    """The prefix that runs a command as an ordinary user: no groups, no capabilities."""
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", "--"]


def cmdline(pid):
    """A process's arguments; empty once it is gone."""
    try:
        return pathlib.Path("/proc/%d/cmdline" % pid).read_bytes().split(b"\0")
    except OSError:
        return []


def catches(pid, sig):
    """Whether the process has a handler of its own for signal `sig`."""
    try:
        with open("/proc/%d/status" % pid) as f:
            mask = next(line for line in f if line.startswith("SigCgt:")).split()[1]
    except (OSError, StopIteration):
        return False
    return bool(int(mask, 16) & (1 << (sig - 1)))


def found(server, name):
    """What the storage page of run `name` (None: a run that wrote nothing) found left by
    earlier runs."""
    for r in server.find("found"):
        value = json.loads(r["value"])
        if value["name"] == name:
            return value
    return None


def default_browser(folder):
    """A stand-in for the desktop's default handler: an `xdg-open` first on PATH that records
    each address it is given, one a line, in folder/opened.txt. Returns the environment for the
    program and a function that reads the record."""
    folder = pathlib.Path(folder)
    bin_dir = folder / "bin"
    bin_dir.mkdir(parents=True, exist_ok=True)
    record = folder / "opened.txt"
    tool = bin_dir / "xdg-open"
    tool.write_text('#!/bin/sh\nprintf \'%%s\\n\' "$*" >> %s\n' % shlex.quote(str(record)))
    tool.chmod(0o755)
    # Qt asks these before xdg-open.
    env = {"PATH": "%s:%s" % (bin_dir, os.environ.get("PATH", "/usr/bin:/bin")),
           "BROWSER": "", "DEFAULT_BROWSER": ""}
    return env, lambda: record.read_text().splitlines() if record.exists() else []


SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """A session bus of its own, as a desktop session has, optionally with the stand-in
    notification service on it (notifications=True; it needs python3-dbus and python3-gi)."""

    def __init__(self, folder, notifications=True):
        folder.mkdir(mode=0o700, parents=True)
        self.folder = folder
        config = folder / "session.conf"
        config.write_text(SESSION_BUS_CONFIG % (folder / "bus"))
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--config-file=%s" % config, "--nofork", "--print-address"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.service = None
        self.record = folder / "notifications.jsonl"
        self.record.touch()
        try:
            self.address = self.daemon.stdout.readline().strip()
            assert self.address.startswith("unix:"), "no bus: %r" % self.address
            if notifications and all(importlib.util.find_spec(m) for m in ("dbus", "gi")):
                self.service = subprocess.Popen(
                    [sys.executable, str(HERE / "notification_service.py"), self.address,
                     str(self.record)], stderr=subprocess.PIPE)
                if not wait_until(lambda: self.notifications("ready"), 20):
                    self.service.kill()
                    raise RuntimeError("the stand-in notification service did not start: %s"
                                       % self.service.stderr.read().decode(errors="replace"))
        except BaseException:
            self.stop()
            raise

    def notifications(self, kind=None, since=0):
        """What the stand-in service was asked, from entry `since` on (see mark())."""
        entries = [json.loads(line) for line in self.record.read_text().splitlines() if line]
        return [e for e in entries[since:] if kind is None or e["call"] == kind]

    def mark(self):
        return len(self.notifications())

    def click(self, nid):
        """Clicks a notification, as the user does on its bubble."""
        subprocess.run(["dbus-send", "--bus=" + self.address, "--type=method_call",
                        "--dest=org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                        "org.lunvar.Test.Click", "uint32:%d" % nid], check=True, timeout=30)

    def stop(self):
        end_processes(self.service, self.daemon)


class Display:
    """Xvfb with a real window manager (openbox) on a display of its own, and the session bus
    that a desktop session gives its programs."""

    def __init__(self, workdir):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp", "-ac"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.name = ":" + f.readline().strip()
        env = dict(os.environ, DISPLAY=self.name, HOME=str(workdir))
        # openbox now and then exits at start; without it every window-manager close would hang.
        for _ in range(3):
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.xprop("-root") or
                          self.wm.poll() is not None, 30) and self.wm.poll() is None:
                break
        else:
            raise RuntimeError("openbox did not start (exit %s)" % self.wm.poll())
        self.bus = SessionBus(pathlib.Path(workdir) / "session-bus")

    def run(self, *args, check=False):
        env = dict(os.environ, DISPLAY=self.name)
        return subprocess.run(list(args), env=env, capture_output=True, text=True, check=check,
                              timeout=30)

    def xprop(self, *args):
        return self.run("xprop", *args).stdout

    def stop(self):
        self.bus.stop()
        end_processes(self.wm, self.xvfb)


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


class Lunvar:
    """The real program, copied into a folder of its own so that its profile is the test's.
    It runs on the display's session bus; env may name another, or None to start it without."""

    def __init__(self, display, folder, args, env=None, user=None):
        self.display = display
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.exe = self.folder / "lunvar"
        if not self.exe.exists():
            shutil.copy2(binary(), self.exe)
        self.log = self.folder / "lunvar.log"
        home = self.folder.parent / "home"
        home.mkdir(exist_ok=True)
        self.env = dict(os.environ, DISPLAY=display.name, HOME=str(home),
                        XDG_RUNTIME_DIR=str(home), QTWEBENGINE_CHROMIUM_FLAGS=TEST_FLAGS,
                        DBUS_SESSION_BUS_ADDRESS=display.bus.address)
        self.env.pop("LUNVAR_IGNORE_CERTIFICATE_ERRORS", None)
        self.env.update(env or {})
        for name in [k for k, v in self.env.items() if v is None]:
            del self.env[name]
        prefix = [] if user is None else as_user(user)
        with open(self.log, "ab") as log:
            self.proc = subprocess.Popen(prefix + [str(self.exe)] + list(args), env=self.env,
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                         cwd=self.folder)

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def windows(self, name=None):
        """Visible top-level windows of this process."""
        args = ["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)]
        if name is not None:
            args += ["--all", "--name", name]  # both conditions, not either
        out = self.display.run(*args).stdout.split()
        return [int(w) for w in out]

    def wait_window(self, name="Lunvar", timeout=30):
        found = wait_until(lambda: self.windows(name), timeout, 0.1)
        return found[0] if found else None

    def close_window(self, window):
        """Closes the window through the window manager, as the user's close button does."""
        self.display.run("wmctrl", "-i", "-c", hex(window))

    def signal(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)

    def helpers(self):
        """Pids of the engine helper processes started for this copy of the program."""
        marker = b"QTWEBENGINEPROCESS_PATH=" + os.fsencode(self.exe)
        pids = []
        for entry in pathlib.Path("/proc").iterdir():
            if not entry.name.isdigit() or int(entry.name) == self.pid:
                continue
            try:
                if marker in (entry / "environ").read_bytes().split(b"\0"):
                    pids.append(int(entry.name))
            except OSError:
                pass
        return pids

    def renderers(self):
        """Pids of the helpers that host pages. A renderer started on its own says so; one that
        a zygote forks keeps the zygote's command line, so it is a zygote's child."""
        def parent(pid):
            try:
                stat = pathlib.Path("/proc/%d/stat" % pid).read_text()
            except OSError:
                return None
            return int(stat.rsplit(")", 1)[1].split()[1])

        helpers = self.helpers()
        zygotes = {pid for pid in helpers if b"--type=zygote" in cmdline(pid)}
        return [pid for pid in helpers
                if b"--type=renderer" in cmdline(pid) or parent(pid) in zygotes]

    def output(self):
        return self.log.read_text(errors="replace")

    def kill(self):
        for pid in [self.pid] + self.helpers():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.wait_exit(5)
