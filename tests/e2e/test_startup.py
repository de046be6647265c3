"""Start-up: the page at argument 1, a start without one, starts that are not the browser's, missing
engine files, the profile's folders beside the executable, and the sandbox of an ordinary user."""

import json
import os
import pathlib
import re
import shutil
import tempfile
import urllib.parse

import pytest

from harness import NOBODY, can_run_as, closed_in_order, wait_until
from xwindows import described, geometry


def watch_windows(app, timeout=30):
    """Every window the process showed until it ended (or the deadline)."""
    seen = set()

    def ended():
        seen.update(app.windows())
        return not app.alive()

    wait_until(ended, timeout, 0.05)
    return seen


# ---------------------------------------------------------------------------------------------
# Argument 1


@pytest.mark.parametrize("args, requested, href", [
    (["/room/12345?u=1"], "/room/12345?u=1", "/room/12345?u=1"),
    (["/room/12345?u=1#top"], "/room/12345?u=1", "/room/12345?u=1#top"),
    (["/room/会议室?u=1&name=张三"],
     "/room/%E4%BC%9A%E8%AE%AE%E5%AE%A4?u=1&name=%E5%BC%A0%E4%B8%89",
     "/room/%E4%BC%9A%E8%AE%AE%E5%AE%A4?u=1&name=%E5%BC%A0%E4%B8%89"),
    (["/room/12345?u=1", "/room/other?u=2"], "/room/12345?u=1", "/room/12345?u=1"),
], ids=["plain", "fragment", "non-ascii", "extra-argument"])
def test_the_page_at_argument_1_is_requested_and_loads(lunvar, server, args, requested, href):
    room = urllib.parse.urlsplit(requested).path.split("/")[2]
    server.rooms[room] = "startup_address.html"
    app = lunvar(*[server.url(a) for a in args])
    assert app.wait_window(), app.output()
    assert server.wait_report("address", timeout=30), app.output()
    assert [r["value"] for r in server.find("address")] == [server.url(href)]
    assert server.requested("/room/") == [requested]
    assert closed_in_order(app) == 0, app.output()


def test_without_an_argument_the_window_opens_and_sigterm_ends_the_program(lunvar):
    app = lunvar()
    assert app.wait_window(), app.output()
    # The engine is up once its helpers run; the program must survive its blank start.
    assert wait_until(app.helpers, 30), app.output()
    assert app.alive() and len(app.windows()) == 1, app.output()
    assert closed_in_order(app) == 0, app.output()


# ---------------------------------------------------------------------------------------------
# Starts that are not the browser's


def test_every_engine_helper_runs_this_executable_itself(lunvar, server):
    app = lunvar(server.url("/startup_media.html"))
    assert server.wait_report("media", timeout=30), app.output()
    exes = {}
    for pid in app.helpers():
        try:
            exes[pid] = os.readlink("/proc/%d/exe" % pid)
        except OSError:
            pass
    assert exes, "no engine helpers found"
    assert set(exes.values()) == {os.path.realpath(app.exe)}, exes
    assert closed_in_order(app) == 0, app.output()


# The browser names its own executable for the helpers it starts; a start by hand has no such
# name, or one left over from another copy.
@pytest.mark.parametrize("marker", [None, "other-copy"], ids=["no-marker", "other-copy-marker"])
def test_a_renderer_start_by_hand_opens_no_window_and_exits_0(lunvar, server, tmp_path, marker):
    folder = tmp_path / "Lunvar 应用"
    env = {"LUNVAR_ENGINE_HELPER": str(tmp_path / "other" / "lunvar")} if marker else {}
    app = lunvar("--type=renderer", server.url("/room/12345?u=1"), env=env, folder=folder)
    seen = watch_windows(app)
    assert app.wait_exit(5) == 0, app.output()
    assert not seen
    assert server.requests == []
    assert not app.helpers()


# One long name without spaces: the box cannot wrap it, so a listed path makes the box wide.
LONG_NAME = "engine-files-" + "x" * 80


def _empty_folder(tmp_path):
    path = tmp_path / LONG_NAME
    path.mkdir()
    return str(path)


@pytest.mark.parametrize("variable, value", [
    ("QTWEBENGINE_RESOURCES_PATH", _empty_folder),
    ("QTWEBENGINE_LOCALES_PATH", _empty_folder),
], ids=["resources", "locales"])
@pytest.mark.parametrize("dismiss", ["wmctrl", "return-key"])
def test_missing_engine_files_are_reported_in_an_error_box_and_closing_it_exits_0(
        lunvar, server, display, tmp_path, variable, value, dismiss):
    app = lunvar(server.url("/room/12345?u=1"), env={variable: value(tmp_path)})
    found = wait_until(lambda: app.windows("^Error$") or not app.alive(), 30, 0.1)
    assert found and app.alive(), app.output()
    box = found[0]
    assert app.windows() == [box], described(display, app.windows())
    # The text cannot be read back; a box that lists the long path is at least this wide.
    assert geometry(display, box)[2] > 450, geometry(display, box)
    if dismiss == "wmctrl":
        display.run("wmctrl", "-i", "-c", hex(box))
    else:
        # Through the focus, not sent to the window: a key sent to a window that closes on
        # the press can stay held down on the server and dismiss the next box too.
        display.run("xdotool", "windowfocus", "--sync", str(box))
        display.run("xdotool", "key", "Return")
    assert app.wait_exit(20) == 0, app.output()
    assert not app.windows()
    assert server.requests == [], "the page was opened despite the missing files"
    assert not app.helpers()


# ---------------------------------------------------------------------------------------------
# Profile folders


def test_profile_folders_sit_beside_the_executable_and_persistent_data_survives_a_restart(
        lunvar, server, tmp_path):
    folder = tmp_path / "Lunvar 应用"
    address = server.url("/startup_storage.html")

    first = lunvar(address, folder=folder)
    assert first.wait_window(), first.output()
    assert server.wait_report("stored", "kept=yes session=yes", 30), first.output()
    first.close_window(first.wait_window())
    assert first.wait_exit(20) == 0, first.output()
    assert wait_until(lambda: not first.helpers(), 10)
    assert json.loads(server.find("found")[0]["value"]) == {"cookies": [], "stored": None}
    for name in ("cache", "User Data", "cookies"):
        assert (folder / name).is_dir(), sorted(p.name for p in folder.iterdir())
    # The profile's data does not go to the user's home.
    home = folder.parent / "home"
    assert not [p for p in home.rglob("*") if p.name in ("Cookies", "Local Storage")]

    second = lunvar(address, folder=folder)
    assert second.wait_window(), second.output()
    assert wait_until(lambda: len(server.find("found")) == 2, 30), second.output()
    assert json.loads(server.find("found")[1]["value"]) == {
        "cookies": ["kept=yes"], "stored": "stored value"}
    assert closed_in_order(second) == 0, second.output()


# ---------------------------------------------------------------------------------------------
# The sandbox


@pytest.fixture
def nobody_folder():
    """A folder that the unprivileged user can reach: pytest's own base folder is private."""
    if not can_run_as(NOBODY):
        pytest.skip("needs root, and nobody mapped, to start the program as another user")
    base = pathlib.Path(tempfile.mkdtemp(prefix="lunvar-e2e-"))
    try:
        base.chmod(0o755)
        for name in ("Lunvar 应用", "home"):
            (base / name).mkdir()
            os.chown(base / name, NOBODY, NOBODY)
        (base / "home").chmod(0o700)
        yield base / "Lunvar 应用"
    finally:
        shutil.rmtree(base, ignore_errors=True)


def test_an_ordinary_user_runs_the_engine_sandboxed_with_media_and_closes_cleanly(
        lunvar, server, nobody_folder):
    app = lunvar(server.url("/startup_media.html"), folder=nobody_folder, user=NOBODY)
    assert app.wait_window(), app.output()
    media = server.wait_report("media", timeout=30)
    assert media and json.loads(media["value"])["video"] == 1, (media, app.output())
    assert server.wait_report("rtc", timeout=40), app.output()
    helpers = {}
    for pid in app.helpers():
        proc = pathlib.Path("/proc/%d" % pid)
        try:
            helpers[pid] = ((proc / "cmdline").read_bytes().split(b"\0"),
                            (proc / "status").read_text())
        except OSError:
            pass
    assert helpers, "no engine helpers found"
    # The engine lists its switches in its start-up log.
    assert not re.search(r"^\s*\*\s+no-sandbox\b", app.output(), re.M), app.output()
    assert not [pid for pid, (args, _) in helpers.items() if b"--no-sandbox" in args], helpers
    # The sandbox at work: the zygote's children run in a PID namespace of their own and the
    # renderer under a seccomp filter.
    status = [s for _, s in helpers.values()]
    assert [s for s in status if re.search(r"^NSpid:\s+\d+\s+\d+", s, re.M)], status
    assert [s for s in status if re.search(r"^Seccomp:\s+2$", s, re.M)], status
    # Only the sandboxed zygote: the helpers that run unsandboxed (audio, video capture) are
    # started by the browser itself, and the call above still had its media.
    zygotes = [args for args, _ in helpers.values() if b"--type=zygote" in args]
    assert zygotes and not [a for a in zygotes if b"--no-zygote-sandbox" in a], zygotes
    assert {os.readlink("/proc/%d/exe" % pid) for pid in helpers} == {os.path.realpath(app.exe)}
    assert closed_in_order(app) == 0, app.output()
    assert (nobody_folder / "User Data").is_dir()
