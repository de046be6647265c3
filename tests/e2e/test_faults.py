"""Faults a long call meets: a dying renderer, close storms, odd addresses, a second instance,
a close right after a write, a read-only install, the sandbox."""

import json
import os
import pathlib
import random
import re
import shutil
import signal
import tempfile
import time

import pytest

from features import describe
from harness import NOBODY, binary, can_run_as, cmdline, found, wait_until

CAPTION = "Lunvar信息音视频V1.0"
ROOM = "/room/12345?u=1"
QUIT_12345 = [["number", "12345", True]]


# ---------------------------------------------------------------------------------------------
# Helpers


def kill_renderers(app, sig):
    pids = app.renderers()
    assert pids, "no renderer found for this copy"
    for pid in pids:
        try:
            os.kill(pid, sig)
        except OSError:
            pass
    return pids


def seen_at(get, count, timeout=30):
    """Waits until get() has `count` entries; the monotonic time that was seen, or None."""
    if wait_until(lambda: len(get()) >= count, timeout, 0.02):
        return time.monotonic()
    return None


def quit_calls(server):
    return [json.loads(q["value"]) for q in server.find("quitRTC")]


def main_window(app):
    """The program's window once the browser is in it: Qt replaces the first native window
    when the engine's view joins it, so an id seen before that may be gone. (Not
    app.windows(CAPTION): xdotool matches pid OR name, which finds other instances' windows.)"""
    assert wait_until(app.helpers, 30), app.output()
    windows = wait_until(
        lambda: [w for w in app.windows() if caption(app.display, w) == CAPTION], 30)
    assert windows and len(windows) == 1, (windows, app.output())
    return windows[0]


def no_helpers_left(app):
    return wait_until(lambda: not app.helpers(), 10)


def closed_by_window_manager(app, timeout=30, alone=True):
    """Closes as the user does; the exit code, once no engine helper is left. Copies in one
    folder share their helpers' marker, so with another running (alone=False) that waits."""
    app.close_window(main_window(app))
    code = app.wait_exit(timeout)
    if alone:
        assert no_helpers_left(app), "engine helpers left behind"
    return code


def caption(display, window):
    return display.run("xdotool", "getwindowname", str(window)).stdout.rstrip("\n")


def own_log(app, name):
    """Moves the copy's log aside, so that the next start in the same folder logs apart."""
    moved = app.log.with_name(name)
    os.rename(app.log, moved)
    app.log = moved
    return app


def holds_profile(app):
    """Whether the process holds the profile's lock file open (only the owner keeps it)."""
    try:
        fds = list(pathlib.Path("/proc/%d/fd" % app.pid).iterdir())
    except OSError:
        return False
    for fd in fds:
        try:
            if os.readlink(fd).endswith("/User Data/lunvar.lock"):
                return True
        except OSError:
            pass  # closed meanwhile by one of its threads
    return False


def engine_log(app):
    """The lines of the copy's output, without the engine's per-process prefix."""
    lines = (re.sub(r"^\[\d+:\d+:[\d/.]+:", "[", line) for line in app.output().splitlines())
    return {line for line in lines if line.strip()}


def wait_found(server, name, timeout=30):
    wait_until(lambda: found(server, name), timeout)
    return found(server, name)


def written_by(name):
    return {"cookie": "lv-%s=%s" % (name, name), "key": "lv-" + name, "value": "value of " + name}


def assert_left_by(state, present, absent):
    for name in present:
        w = written_by(name)
        assert w["cookie"] in state["cookies"] and state["stored"].get(w["key"]) == w["value"], \
            (name, state)
    for name in absent:
        w = written_by(name)
        assert w["key"] not in state["stored"], (name, state)
        assert not [c for c in state["cookies"] if c.startswith(w["key"] + "=")], (name, state)


# ---------------------------------------------------------------------------------------------
# A dying renderer


def test_a_renderer_that_crashes_is_replaced_by_reloading_the_page_and_a_close_still_exits_0(
        lunvar, server):
    app = lunvar(server.url(ROOM))
    assert server.wait_report("loaded"), app.output()
    window = main_window(app)
    gone = kill_renderers(app, signal.SIGSEGV)
    assert wait_until(lambda: len(server.find("loaded")) == 2, 30), app.output()
    assert server.requested("/room/") == [ROOM, ROOM]
    assert app.renderers() and set(app.renderers()).isdisjoint(gone)
    assert app.windows() == [window]
    assert closed_by_window_manager(app) == 0, describe(app)
    assert quit_calls(server) == QUIT_12345


def test_a_renderer_that_keeps_dying_is_reloaded_no_more_than_every_few_seconds(lunvar, server):
    app = lunvar(server.url(ROOM))
    assert server.wait_report("loaded"), app.output()
    kill_renderers(app, signal.SIGKILL)
    second = seen_at(lambda: server.requested("/room/"), 2)
    assert second, app.output()
    # Killed this time; the new renderer has the page, and it dies at once too.
    assert wait_until(lambda: len(server.find("loaded")) == 2, 30), app.output()
    kill_renderers(app, signal.SIGKILL)
    third = seen_at(lambda: server.requested("/room/"), 3)
    assert third, app.output()
    # The program waits 5 s between reloads; 4 s leaves room for how the requests are seen.
    assert third - second >= 4, "reloaded after %.1f s" % (third - second)
    assert wait_until(lambda: len(server.find("loaded")) == 3, 30), app.output()
    assert closed_by_window_manager(app) == 0, describe(app)
    assert quit_calls(server) == QUIT_12345


# ---------------------------------------------------------------------------------------------
# Close requests in a burst


def test_a_burst_of_100_mixed_close_requests_runs_quitrtc_once_and_exits_0(lunvar, server):
    app = lunvar(server.url(ROOM))
    assert server.wait_report("loaded"), app.output()
    window = main_window(app)
    requests = ["window"] * 25 + [signal.SIGTERM] * 25 + [signal.SIGINT] * 25 + \
        [signal.SIGHUP] * 25
    random.Random(100).shuffle(requests)
    for request in requests:
        if request == "window":
            app.close_window(window)
        else:
            app.signal(request)
    assert app.wait_exit(30) == 0, describe(app)
    assert no_helpers_left(app), "engine helpers left behind"
    assert quit_calls(server) == QUIT_12345


# ---------------------------------------------------------------------------------------------
# Odd addresses as argument 1


BAD_ADDRESSES = {
    "empty": lambda port: "",
    "blanks": lambda port: "   ",
    "javascript": lambda port: "javascript:alert(1)",
    "data": lambda port: "data:text/html,<p>x</p>",
    "64KiB": lambda port: "a" * 65536,
    "non-ascii-path": lambda port: "http://127.0.0.1:%d/房间/12345?u=1" % port,
    "non-ascii-text": lambda port: "ünïcödé",
    "no-scheme": lambda port: "127.0.0.1:%d/room/12345?u=1" % port,
    "no-host": lambda port: "http://",
}


@pytest.mark.parametrize("name", list(BAD_ADDRESSES))
def test_an_odd_address_opens_the_window_and_a_close_exits_0(lunvar, server, display, name):
    app = lunvar(BAD_ADDRESSES[name](server.server_address[1]))
    window = main_window(app)
    assert caption(display, window) == CAPTION
    if name == "non-ascii-path":
        # The address reaches the server, encoded.
        assert wait_until(lambda: server.requested("/%E6%88%BF%E9%97%B4/12345?u=1"), 30), \
            server.requests
    # Loading an address runs no script of its own: no dialog may appear beside the window.
    if name == "javascript":
        assert not wait_until(lambda: [w for w in app.windows() if w != window], 3)
    assert app.alive(), app.output()
    assert closed_by_window_manager(app) == 0, describe(app)


# ---------------------------------------------------------------------------------------------
# The profile: a second instance, and writes just before a close


STORE = "/room/store/12345?write=%s"


def test_a_second_instance_beside_the_same_executable_runs_silently_on_a_private_profile(
        lunvar, server):
    server.rooms["store"] = "faults_storage.html"
    # Both start before either has loaded anything; which one gets the profile is a race.
    a = own_log(lunvar(server.url(STORE % "a")), "a.log")
    b = own_log(lunvar(server.url(STORE % "b")), "b.log")
    for app, name in ((a, "a"), (b, "b")):
        assert server.wait_report("written", name), app.output()
        assert wait_found(server, name), app.output()
        main_window(app)
        # No message box or other window about the profile.
        assert len(app.windows()) == 1, app.windows()
    owners = [name for app, name in ((a, "a"), (b, "b")) if holds_profile(app)]
    assert len(owners) == 1, "profile owners: %s" % owners
    owner_name, other_name = ("a", "b") if owners == ["a"] else ("b", "a")
    owner, other = {"a": a, "b": b}[owner_name], {"a": a, "b": b}[other_name]
    # Neither saw the other's values: the second is not on the owner's storage.
    assert_left_by(found(server, owner_name), [], [other_name])
    assert_left_by(found(server, other_name), [], [owner_name])
    # The owner closes first, so that a late write of the other would land last.
    assert closed_by_window_manager(owner, alone=False) == 0, describe(owner)
    assert closed_by_window_manager(other) == 0, describe(other)
    assert no_helpers_left(owner), "engine helpers left behind"
    # The second said nothing an ordinary start does not say.
    assert engine_log(other) <= engine_log(owner), other.output()

    c = own_log(lunvar(server.url(STORE % "c")), "c.log")
    state = wait_found(server, "c")
    assert state, c.output()
    assert_left_by(state, [owner_name], [other_name])
    assert holds_profile(c), "a start after both closed did not get the profile"
    assert server.wait_report("written", "c"), c.output()
    assert closed_by_window_manager(c) == 0, describe(c)

    d = own_log(lunvar(server.url(STORE % "d")), "d.log")
    state = wait_found(server, "d")
    assert state, d.output()
    assert_left_by(state, [owner_name, "c"], [other_name])
    assert closed_by_window_manager(d) == 0, describe(d)


def test_data_written_just_before_a_window_close_is_there_after_a_restart(lunvar, server):
    server.rooms["store"] = "faults_storage.html"
    first = lunvar(server.url(STORE % "late"))
    window = main_window(first)
    # The page reports only once both are set; the close follows at once.
    assert server.wait_report("written", "late"), first.output()
    first.close_window(window)
    assert first.wait_exit(30) == 0, describe(first)
    assert no_helpers_left(first), "engine helpers left behind"
    assert_left_by(found(server, "late"), [], ["late"])

    second = lunvar(server.url(STORE % "next"))
    state = wait_found(server, "next")
    assert state, second.output()
    assert_left_by(state, ["late"], [])
    assert closed_by_window_manager(second) == 0, describe(second)


# ---------------------------------------------------------------------------------------------
# An ordinary user: a read-only install, and the sandbox


@pytest.fixture
def nobody_base(monkeypatch):
    """A folder the unprivileged user can reach (pytest's own base folder is private to root),
    with a home and a runtime folder of that user's own."""
    if not can_run_as(NOBODY):
        pytest.skip("starting the program as another user needs root, and nobody mapped")
    monkeypatch.delenv("XDG_DATA_HOME", raising=False)
    base = pathlib.Path(tempfile.mkdtemp(prefix="lunvar-faults-"))
    try:
        base.chmod(0o711)
        for name in ("home", "runtime"):
            (base / name).mkdir(mode=0o700)
            os.chown(base / name, NOBODY, NOBODY)
        yield base
    finally:
        shutil.rmtree(base, ignore_errors=True)


def nobody_env(base):
    return {"HOME": str(base / "home"), "XDG_RUNTIME_DIR": str(base / "runtime")}


def test_an_install_folder_the_user_cannot_write_keeps_the_data_in_the_users_home(
        lunvar, server, nobody_base):
    folder = nobody_base / "Lunvar 应用"
    folder.mkdir()
    shutil.copy2(binary(), folder / "lunvar")
    folder.chmod(0o555)
    app = lunvar(server.url(ROOM), folder=folder, user=NOBODY, env=nobody_env(nobody_base))
    assert server.wait_report("loaded", "function"), app.output()
    assert closed_by_window_manager(app) == 0, describe(app)
    data = nobody_base / "home" / ".local" / "share" / "lunvar"
    for name in ("cache", "User Data"):
        assert (data / name).is_dir(), sorted(p.name for p in data.iterdir()) if data.is_dir() \
            else "no %s" % data
    assert sorted(p.name for p in folder.iterdir()) == ["lunvar", "lunvar.log"]
    assert quit_calls(server) == QUIT_12345


def test_a_sandboxed_call_gets_camera_and_microphone_and_a_close_ends_every_process(
        lunvar, server, nobody_base):
    folder = nobody_base / "Lunvar 应用"
    folder.mkdir()
    os.chown(folder, NOBODY, NOBODY)
    server.rooms["media"] = "faults_media.html"
    app = lunvar(server.url("/room/media/12345?u=1"), folder=folder, user=NOBODY,
                 env=nobody_env(nobody_base))
    media = server.wait_report("media", timeout=30)
    assert media and json.loads(media["value"]) == {"audio": ["live"], "video": ["live"]}, \
        (media, app.output())
    helpers = app.helpers()
    assert helpers and not [p for p in helpers if b"--no-sandbox" in cmdline(p)], \
        "the engine runs without its sandbox"
    # The camera and microphone are still open when the close comes.
    assert closed_by_window_manager(app) == 0, describe(app)
    assert quit_calls(server) == QUIT_12345
