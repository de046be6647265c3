"""What a page stores just before the program ends is there at the next start, on every way the
program ends in order: the user's close, a termination signal, closeSelf with the key, and a
store made by quitRTC itself during the close. One row per way and store; each writes, ends at
once, and a second start in the same folder reads. Rows marked busy end the program while every
core is busy and the engine's network thread, which closes the cookie store, runs last (as on a
loaded machine, where the engine's shutdown used to end before that thread came to it)."""

import contextlib
import json
import os
import signal
import subprocess
import sys
import threading

import pytest

from features import QUIT_12345, assert_ended, describe, main_window, quit_calls
from harness import wait_until

ROOM = "/room/kept/12345?kind=%s"

KINDS = ["cookie", "localStorage", "IndexedDB"]

ENDS = [
    pytest.param("window manager", id="window manager"),
    pytest.param("SIGTERM", id="SIGTERM"),
    pytest.param("closeSelf", id="closeSelf"),
    pytest.param("quitRTC", id="written by quitRTC at the close"),
]


def rows():
    for end in ENDS:
        for kind in KINDS:
            # An IndexedDB transaction begun in quitRTC is the page's to finish: a page that
            # goes away may lose it in a browser too.
            if end.values[0] == "quitRTC" and kind == "IndexedDB":
                continue
            yield pytest.param(end.values[0], kind, False, id="%s-%s" % (end.id, kind))
    # quitRTC's own report would wait on the starved thread; the close goes on without it.
    for end in ENDS[:3]:
        yield pytest.param(end.values[0], "cookie", True, id="%s-cookie-busy" % end.id)


def network_threads(app):
    """The browser's threads that run the engine's network service."""
    tasks = "/proc/%d/task" % app.pid
    threads = []
    for tid in os.listdir(tasks):
        try:
            with open("%s/%s/comm" % (tasks, tid)) as f:
                if f.read().strip() == "NetworkService":
                    threads.append(int(tid))
        except OSError:
            pass
    return threads


@contextlib.contextmanager
def busy_machine(app, seconds=3):
    """Every core busy twice over for a few seconds, and the network thread of the program last
    in line meanwhile (then it runs as before: the program may wait for it, within its bounds)."""
    threads = network_threads(app)
    assert threads, "no network thread in the program"
    for tid in threads:
        os.sched_setscheduler(tid, os.SCHED_IDLE, os.sched_param(0))
    loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
             for _ in range(2 * (os.cpu_count() or 1))]

    def stop():
        for loop in loops:
            loop.kill()
            loop.wait()
        for tid in threads:
            try:
                os.sched_setscheduler(tid, os.SCHED_OTHER, os.sched_param(0))
            except OSError:
                pass  # gone with the program

    timer = threading.Timer(seconds, stop)
    timer.start()
    try:
        yield
    finally:
        timer.cancel()
        stop()


def found(server):
    return [json.loads(r["value"]) for r in server.find("found")]


@pytest.mark.parametrize("end,kind,busy", list(rows()))
def test_a_value_stored_just_before_the_end_is_there_at_the_next_start(
        lunvar, server, tmp_path, end, kind, busy):
    server.rooms["kept"] = "kept_storage.html"
    folder = tmp_path / "Lunvar 应用"
    value = "kept-%s" % kind
    # closeSelf's page ends the program itself once it has written and the test says go.
    then = {"closeSelf": "&then=closeSelf", "quitRTC": "&then=quitRTC"}.get(end, "")
    first = lunvar(server.url(ROOM % kind + "&write=" + value + then), folder=folder)
    if end == "quitRTC":
        assert server.wait_report("ready", timeout=30), describe(first, server)
    else:
        assert server.wait_report("written", timeout=30), describe(first, server)
        assert server.find("written")[0]["value"] == value, describe(first, server)
    window = main_window(first)
    with busy_machine(first) if busy else contextlib.nullcontext():
        # At once: the store has had no time of its own to write.
        if end == "closeSelf":
            server.add_page("/go", "go")
        elif end in ("window manager", "quitRTC"):
            first.close_window(window)
        elif end == "SIGTERM":
            first.signal(signal.SIGTERM)
        assert_ended(first, server, 60)
    assert found(server) == [None], found(server)
    if not busy:
        assert quit_calls(server) == ([] if end == "closeSelf" else QUIT_12345), \
            describe(first, server)
    first.log = first.log.rename(first.log.with_name("first.log"))

    second = lunvar(server.url(ROOM % kind), folder=folder)
    assert wait_until(lambda: len(found(server)) == 2, 30), describe(second, server)
    assert found(server)[1] == value, (kind, end, found(server))
    second.close_window(main_window(second))
    assert_ended(second, server)
