"""Test harness: the real program, run on a private X display against a recording loopback web
server (xdisplay.py, recorder.py), with stand-ins for the desktop (desktop.py).

Everything here runs inside a network namespace that has only loopback; see conftest.py.
"""

import os
import pathlib
import re
import shutil
import signal
import subprocess

# The tests import all of it from here.
from desktop import SESSION_BUS_CONFIG, SessionBus, default_browser  # noqa: F401
from proctools import as_user, catches, cmdline, end_processes, wait_until  # noqa: F401
from recorder import PAGES, Recorder, found  # noqa: F401
from xdisplay import Display  # noqa: F401

HERE = pathlib.Path(__file__).resolve().parent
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
    version = re.match(r"(?:\d+:)?(\d+\.\d+)", got)
    return version.group(1) if version else ""


# What a page's getDisplayMedia gets when the program refuses a share, and getUserMedia when it
# refuses camera and microphone: Qt WebEngine 6.10 asks for the picker before the permission and
# turns the cancel of either request into AbortError, where 6.4 and 6.8 give NotAllowedError
# (README, platform notes). The engine's own refusals (a frame without display-capture) are
# NotAllowedError on all.
def refused():
    return "AbortError" if qt_webengine() == "6.10" else "NotAllowedError"


def share_refused():
    return {"error": refused()}


def closed_in_order(app, timeout=20):
    """Asks for an orderly close with SIGTERM; the exit code, once no engine helper is left."""
    app.signal(signal.SIGTERM)
    code = app.wait_exit(timeout)
    assert wait_until(lambda: not app.helpers(), 10), "engine helpers left behind"
    return code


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
        windows = wait_until(lambda: self.windows(name), timeout, 0.1)
        return windows[0] if windows else None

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
