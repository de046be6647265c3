"""Hostile pages and frames: no exit without the key, nothing of the program's own shown, every
close delivers quitRTC, nothing written is lost. Each attempt is one row of a table, with a small
fixture page under pages/hostile_*.html."""

import json
import os
import shutil
import signal

import pytest

from features import QUIT_12345, assert_ended, describe, main_window, quit_calls
from harness import Lunvar, binary, catches, default_browser, found, wait_until

# How long a page's attempt is given to end the program before the test counts it as failed.
GRACE_S = 3


def room(server, mode, path="12345", page="hostile_room.html"):
    server.rooms["hostile"] = page
    return server.url("/room/hostile/%s?mode=%s" % (path, mode))


def click(app, window, server, count=1, x=400, y=300, timeout=20):
    """Clicks until the page (or its frame) has seen `count` clicks."""
    def attempt():
        app.display.run("xdotool", "mousemove", "--window", str(window), str(x), str(y),
                        "click", "1")
        return wait_until(lambda: len(server.find("click")) >= count, 0.5)
    assert wait_until(attempt, timeout, 0), describe(app, server)


def assert_closes_in_order(app, server, window):
    """The program is still there; the user's close runs quitRTC once and exits 0."""
    assert app.alive() and window in app.windows(), describe(app, server)
    app.close_window(window)
    assert_ended(app, server)
    assert quit_calls(server) == QUIT_12345, describe(app, server)


# ---------------------------------------------------------------------------------------------
# Attempts that must not end the program: each row names a mode of hostile_room.html (one entry
# of its `attempts`, which reports "attempted" once made) and what the test does to set it off.
# Afterwards the page is still shown, and the user's close ends it in order. A new attempt is a
# new entry there and a new row here.


def nothing(app, window, server):
    pass


def click_page(app, window, server):
    click(app, window, server)


def click_frame(app, window, server):
    assert server.wait_report("frame"), describe(app, server)
    click(app, window, server)


NOT_AN_EXIT = [
    pytest.param("close", nothing, id="window.close() at load"),
    pytest.param("close-on-click", click_page, id="window.close() after a click"),
    pytest.param("frame-top-close", click_frame, id="top.close() from a clicked cross-site frame"),
    pytest.param("sandboxed-frame-top-close", click_frame,
                 id="top.close() from a clicked sandboxed frame with top navigation"),
    pytest.param("qrc-navigation", nothing, id="main frame sent to qrc:"),
    pytest.param("frame-custom-scheme", click_frame,
                 id="custom scheme from a clicked cross-site frame starts no program"),
    pytest.param("frame-top-custom-scheme", click_frame,
                 id="custom scheme for the top from a clicked cross-site frame starts no program"),
]


@pytest.mark.parametrize("mode, trigger", NOT_AN_EXIT)
def test_a_hostile_page_does_not_end_the_program(lunvar, server, tmp_path, mode, trigger):
    # Nor does it start another program: the desktop's default handler records every call.
    env, opened = default_browser(tmp_path / "desktop")
    app = lunvar(room(server, mode), env=env)
    assert server.wait_report("loaded"), describe(app, server)
    window = main_window(app)
    trigger(app, window, server)
    assert server.wait_report("attempted", mode), describe(app, server)
    assert app.wait_exit(GRACE_S) is None, describe(app, server)
    assert_closes_in_order(app, server, window)
    assert opened() == []


# ---------------------------------------------------------------------------------------------
# The program's resources


def test_qrc_subresources_do_not_load(lunvar, server):
    server.rooms["hostile"] = "hostile_qrc.html"
    app = lunvar(server.url("/room/hostile/12345?u=1"))
    found = server.wait_report("qrc")
    assert found, describe(app, server)
    assert json.loads(found["value"]) == {
        "img": "error", "object": "error", "fetch": "error", "script": "error"}
    assert_closes_in_order(app, server, main_window(app))


def test_a_frame_sent_to_qrc_stays_on_its_empty_document(lunvar, server):
    app = lunvar(room(server, "qrc-frame"))
    window = main_window(app)
    frames = server.wait_report("frames")
    assert frames, describe(app, server)
    assert json.loads(frames["value"]) == ["about:blank", "about:blank"]
    assert_closes_in_order(app, server, window)


# ---------------------------------------------------------------------------------------------
# Page dialogs at close time


CLOSES = [pytest.param(None, id="window manager"), pytest.param(signal.SIGTERM, id="SIGTERM")]


@pytest.mark.parametrize("how", CLOSES)
@pytest.mark.parametrize("mode", ["alert", "confirm", "prompt", "alert-loop"])
def test_a_close_with_a_page_dialog_open_ends_the_dialog_runs_quitrtc_and_exits_0(
        lunvar, server, mode, how):
    app = lunvar(room(server, mode))
    window = main_window(app)
    assert server.wait_report("dialog"), describe(app, server)
    assert wait_until(lambda: len(app.windows()) == 2, 20), describe(app, server)
    if how is None:
        app.close_window(window)
    else:
        app.signal(how)
    assert wait_until(lambda: not app.windows(), 20), describe(app, server)
    assert_ended(app, server)
    assert quit_calls(server) == QUIT_12345, describe(app, server)


@pytest.mark.parametrize("mode, key, answer", [
    ("answer-alert", "Return", None),
    ("answer-confirm", "Return", True),
    ("answer-confirm", "Escape", False),
    ("answer-prompt", "Return", "given"),
    ("answer-prompt", "Escape", None),
])
def test_the_users_answer_to_a_page_dialog_reaches_the_page(lunvar, server, mode, key, answer):
    app = lunvar(room(server, mode))
    window = main_window(app)
    assert server.wait_report("dialog"), describe(app, server)
    dialog = wait_until(lambda: [w for w in app.windows() if w != window], 20)
    assert dialog, describe(app, server)
    app.display.run("xdotool", "windowfocus", "--sync", str(dialog[0]))
    app.display.run("xdotool", "key", key)
    found = server.wait_report("answer")
    assert found and json.loads(found["value"]) == [answer], describe(app, server)
    assert wait_until(lambda: app.windows() == [window], 20), describe(app, server)
    assert_closes_in_order(app, server, window)


def test_an_endless_loop_of_alerts_is_closed_from_the_window_manager(lunvar, server):
    app = lunvar(room(server, "alert-loop-sync"))
    window = main_window(app)
    assert server.wait_report("dialog"), describe(app, server)
    assert wait_until(lambda: len(app.windows()) == 2, 20), describe(app, server)
    app.close_window(window)
    # The page never returns to the engine, so its quitRTC cannot run; the close goes on.
    assert wait_until(lambda: not app.windows(), 20), describe(app, server)
    assert_ended(app, server)


# ---------------------------------------------------------------------------------------------
# Choosers at close time: a click anywhere, even in a frame of another site, opens one.


@pytest.mark.parametrize("how", CLOSES)
@pytest.mark.parametrize("where", ["page", "frame"])
@pytest.mark.parametrize("kind", ["file", "color"])
def test_a_close_with_a_chooser_open_runs_quitrtc_keeps_storage_and_exits_0(
        lunvar, server, tmp_path, kind, where, how):
    server.rooms["chooser"] = "hostile_chooser.html"
    folder = tmp_path / "Lunvar 应用"
    name = "%s-%s" % (kind, where)
    first = lunvar(server.url("/room/chooser/12345?kind=%s&where=%s&write=%s" % (
        kind, where, name)), folder=folder)
    window = main_window(first)
    assert server.wait_report("written", name), describe(first, server)
    assert server.wait_report("frame"), describe(first, server)
    click(first, window, server)
    assert server.find("click")[0]["value"] == where
    chooser = wait_until(lambda: [w for w in first.windows() if w != window], 20)
    assert chooser, describe(first, server)
    if how is None:
        first.close_window(window)
    else:
        first.signal(how)
    assert wait_until(lambda: not first.windows(), 20), describe(first, server)
    assert_ended(first, server)
    assert quit_calls(server) == QUIT_12345, describe(first, server)
    first.log = first.log.with_name("first.log")

    server.rooms["store"] = "hostile_store.html"
    second = lunvar(server.url("/room/store/12345?u=1"), folder=folder)
    assert wait_until(lambda: found(server, None), 30), describe(second, server)
    state = found(server, None)
    assert "lv-%s=%s" % (name, name) in state["cookies"], state
    assert state["stored"].get("lv-" + name) == "value of " + name, state
    second.close_window(main_window(second))
    assert_ended(second, server)


# ---------------------------------------------------------------------------------------------
# Storage written before closeSelf


@pytest.mark.parametrize("delay_ms", [500, 3000])
def test_storage_written_before_close_self_is_there_at_the_next_start(lunvar, server, tmp_path,
                                                                      delay_ms):
    server.rooms["store"] = "hostile_store.html"
    folder = tmp_path / "Lunvar 应用"
    first = lunvar(server.url("/room/store/12345?write=early&delay=%d" % delay_ms),
                   folder=folder)
    assert server.wait_report("written", "early"), describe(first, server)
    assert_ended(first, server)
    assert server.find("quitRTC") == []
    first.log = first.log.with_name("first.log")

    second = lunvar(server.url("/room/store/12345?u=1"), folder=folder)
    assert wait_until(lambda: found(server, None), 30), describe(second, server)
    state = found(server, None)
    assert "lv-early=early" in state["cookies"], state
    assert state["stored"].get("lv-early") == "value of early", state
    assert_closes_in_order(second, server, main_window(second))


# ---------------------------------------------------------------------------------------------
# Start-up


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP])
def test_a_signal_right_after_the_start_exits_0(lunvar, server, sig):
    app = lunvar(room(server, "none"))
    # Caught from the first code of the program on, before any library's constructors: the
    # loader's own work before that is the only time a signal still kills it.
    assert wait_until(lambda: catches(app.pid, sig), 20, 0.0005)
    app.signal(sig)
    assert_ended(app, server)
    assert app.windows() == []


def test_engine_helpers_keep_dying_on_sigterm(lunvar, server):
    app = lunvar(room(server, "none"))
    assert server.wait_report("loaded"), describe(app, server)
    window = main_window(app)
    helpers = app.helpers()
    assert helpers and not [pid for pid in helpers if catches(pid, signal.SIGTERM)]
    renderers = app.renderers()
    for pid in renderers:
        os.kill(pid, signal.SIGTERM)
    assert wait_until(lambda: not set(renderers) & set(app.helpers()), 20), app.helpers()
    # The page comes back in a new renderer, as after any renderer's death.
    assert wait_until(lambda: len(server.find("loaded")) == 2, 30), describe(app, server)
    assert_closes_in_order(app, server, window)


def test_an_install_folder_not_named_in_utf8_shows_the_error_box_and_creates_nothing(
        display, server, tmp_path):
    base = tmp_path / "base"
    base.mkdir()
    folder = base / os.fsdecode(b"Lunvar \xff\xfe")
    folder.mkdir()
    shutil.copy2(binary(), folder / "lunvar")
    app = Lunvar(display, folder, [room(server, "none")])
    try:
        box = wait_until(lambda: app.windows("^Error$") or not app.alive(), 30, 0.1)
        assert box and app.alive(), app.output()
        assert app.windows() == box
        display.run("wmctrl", "-i", "-c", hex(box[0]))
        assert app.wait_exit(20) == 0, app.output()
        assert server.requests == []
        assert sorted(os.fsencode(p.name) for p in base.iterdir()) == [b"Lunvar \xff\xfe",
                                                                       b"home"]
        assert sorted(p.name for p in folder.iterdir()) == ["lunvar", "lunvar.log"]
        assert not (base / "home" / ".local").exists()
    finally:
        app.kill()


# ---------------------------------------------------------------------------------------------
# A long address

LONG_PATH = "a" * 40000 + "/12345"


def test_a_long_address_keeps_its_key_for_quitrtc(lunvar, server):
    app = lunvar(room(server, "none", LONG_PATH))
    assert server.wait_report("loaded"), describe(app, server)
    assert_closes_in_order(app, server, main_window(app))


def test_a_long_address_keeps_its_key_for_close_self(lunvar, server):
    app = lunvar(room(server, "close-self", LONG_PATH))
    assert_ended(app, server)
    assert server.find("quitRTC") == []
