"""Waiting and the processes the tests start: polls with deadlines, orderly ends, another
user, what /proc says of a process."""

import pathlib
import subprocess
import time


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


def bus_daemons(display):
    """Bus daemons with this display in their environment, as one the program started would
    have: tests beside this one (another worker, another leg of scripts/test.sh, another user)
    start bus daemons of their own, which show in /proc too."""
    marker = b"DISPLAY=" + display.name.encode()
    pids = set()
    for entry in pathlib.Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and (entry / "comm").read_text().strip() in (
                    "dbus-daemon", "dbus-launch") and \
                    marker in (entry / "environ").read_bytes().split(b"\0"):
                pids.add(int(entry.name))
        except OSError:
            pass
    return pids
