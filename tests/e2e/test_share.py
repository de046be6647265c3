"""Screen sharing: nothing is shared without the user's deliberate Share in the "Share your
screen" dialog, which holds up neither the page nor a close, and which only a request right after
the user's own click or key in the page gets."""

import json
import os
import re
import signal
import subprocess
import time

import pytest

import xpixels
from features import click, describe, press
from harness import end_processes, share_refused, wait_until

QUIT_12345 = [["number", "12345", True]]
DIALOG = "^Share your screen$"
REFUSED = share_refused()


def start(lunvar, server, mode, folder=None, env=None):
    server.rooms["share"] = "share_room.html"
    app = lunvar(server.url("/room/share/12345?mode=%s" % mode), folder=folder, env=env)
    assert server.wait_report("loaded"), describe(app, server)
    window = app.wait_window()
    assert window, describe(app, server)
    return app, window


def dialog(app, server):
    found = wait_until(lambda: app.windows(DIALOG), 20, 0.1)
    assert found, describe(app, server)
    return found[0]


def answer(server, name="shared", timeout=30):
    found = server.wait_report(name, timeout=timeout)
    return json.loads(found["value"]) if found else None


def size(app, window):
    out = app.display.run("xwininfo", "-id", str(window)).stdout
    return int(re.search(r"Width: (\d+)", out)[1]), int(re.search(r"Height: (\d+)", out)[1])


def share_button(app, box):
    """Where the dialog's Share is: the right one of the two buttons at its bottom."""
    width, height = size(app, box)
    return width - 40, height - 22


def chosen(app, box):
    """Whether a source is chosen: its row drawn in the selection's colour (blue), more than
    the list's focus frame would give."""
    width, height = size(app, box)
    points = [(width // 2, y) for y in range(30, height - 50)]
    found = xpixels.colours(app.display.name, box, points) or []
    return sum(1 for r, g, b in found if b > 150 and r < 120) >= 8


def choose_first(app, server, box):
    """Chooses the first source by keyboard, as often as it takes: keys are ignored in the
    dialog's first second."""
    def attempt():
        press(app, box, "Home")
        return wait_until(lambda: chosen(app, box), 1)
    assert wait_until(attempt, 30, 0), describe(app, server)


def shares_deliberately(app, server, box, how):
    choose_first(app, server, box)
    if how == "Enter":
        press(app, box, "Return")
    elif how == "Tab to Share, Enter":
        press(app, box, "Tab")
        press(app, box, "Return")
    else:
        x, y = share_button(app, box)
        app.display.run("xdotool", "mousemove", "--window", str(box), str(x), str(y),
                        "click", "1")


def closes_in_order(app, server, window):
    assert app.alive(), describe(app, server)
    app.close_window(window)
    assert app.wait_exit(30) == 0, describe(app, server)
    assert wait_until(lambda: not app.helpers(), 20), "helpers left: %s" % app.helpers()
    assert [json.loads(q["value"]) for q in server.find("quitRTC")] == QUIT_12345


@pytest.mark.parametrize("how", ["Enter", "Tab to Share, Enter", "a click on Share"])
def test_a_deliberate_share_gives_the_page_a_track_whose_frames_arrive(lunvar, server, how):
    app, window = start(lunvar, server, "video")
    click(app, window, server)
    box = dialog(app, server)
    # The call goes on meanwhile: the page still answers.
    assert app.alive() and window in app.windows()
    shares_deliberately(app, server, box, how)
    shared = answer(server)
    assert shared and shared.get("video") == 1 and shared["frames"] >= 3, \
        (shared, describe(app, server))
    assert shared["audio"] == 0 and shared["width"] > 0, shared
    assert not app.windows(DIALOG)
    closes_in_order(app, server, window)


REFUSALS = {
    "Escape": lambda app, box: press(app, box, "Escape"),
    "the dialog's close": lambda app, box: app.close_window(box),
}


@pytest.mark.parametrize("refuse", REFUSALS.values(), ids=REFUSALS.keys())
def test_a_refusal_rejects_with_not_allowed_error(lunvar, server, refuse):
    app, window = start(lunvar, server, "video")
    click(app, window, server)
    refuse(app, dialog(app, server))
    assert answer(server) == REFUSED, describe(app, server)
    assert wait_until(lambda: not app.windows(DIALOG), 20), describe(app, server)
    closes_in_order(app, server, window)


def test_a_second_request_while_the_dialog_is_open_gets_no_second_dialog(lunvar, server):
    # The page asks again half a second later. Either the second request is refused at once,
    # or the engine holds it back until the first is answered; never two dialogs, never a
    # share without Share.
    app, window = start(lunvar, server, "twice")
    click(app, window, server)
    first = dialog(app, server)
    assert not wait_until(lambda: len(app.windows(DIALOG)) > 1 or
                          json.loads(server.find("second")[0]["value"]).get("video")
                          if server.find("second") else len(app.windows(DIALOG)) > 1, 3)
    press(app, first, "Escape")
    assert answer(server) == REFUSED, describe(app, server)
    # Held back or not, it came on the click that the first one used.
    assert answer(server, "second") == REFUSED, describe(app, server)
    assert not app.windows(DIALOG)
    closes_in_order(app, server, window)


def test_a_request_for_audio_too_never_shares_audio(lunvar, server):
    # The engine cannot share a screen's sound here: the video alone, or a refusal.
    app, window = start(lunvar, server, "audio")
    click(app, window, server)
    box = wait_until(lambda: app.windows(DIALOG) or server.find("shared"), 20, 0.1)
    assert box, describe(app, server)
    if not server.find("shared"):
        shares_deliberately(app, server, box[0], "Enter")
    shared = answer(server)
    assert shared == REFUSED or shared.get("audio") == 0, shared
    closes_in_order(app, server, window)


# A frame of another site is refused without a dialog, also where the page allows it to capture
# the display: Qt WebEngine 6.10 asks for the screen before it names the frame, so there the
# layer's word of the frame's call tells whose request it is.
@pytest.mark.parametrize("mode, refusal", [
    pytest.param("frame", {"error": "NotAllowedError"}, id="not allowed to capture"),
    pytest.param("allowed-frame", REFUSED, id="allowed to capture"),
])
def test_a_cross_site_frame_is_refused_without_a_dialog(lunvar, server, mode, refusal):
    app, window = start(lunvar, server, mode)
    assert server.wait_report("frame", "ready"), describe(app, server)
    click(app, window, server)
    assert answer(server) == refusal, describe(app, server)
    assert not app.windows(DIALOG)
    closes_in_order(app, server, window)


# A frame of another site, allowed to capture, that asks all the time or only says it asks all
# the time, cannot keep the page's own request from its dialog, nor get a share itself.
@pytest.mark.parametrize("how", ["says", "asks"])
def test_the_pages_own_share_gets_the_dialog_while_a_cross_site_frame_keeps_asking(
        lunvar, server, how):
    app, window = start(lunvar, server, "spam-" + how)
    assert server.wait_report("frame", "ready"), describe(app, server)
    if how == "asks":
        assert server.wait_report("frame-refused"), describe(app, server)
    click(app, window, server)
    box = dialog(app, server)
    shares_deliberately(app, server, box, "Enter")
    shared = answer(server)
    assert shared and shared.get("video") == 1 and shared["frames"] >= 3, \
        (shared, describe(app, server))
    assert not server.find("frame-shared"), describe(app, server)
    closes_in_order(app, server, window)


@pytest.mark.parametrize("how", [pytest.param(None, id="window manager"),
                                 pytest.param(signal.SIGTERM, id="SIGTERM")])
def test_a_close_with_the_dialog_open_shares_nothing_runs_quitrtc_and_exits_0(
        lunvar, server, how):
    app, window = start(lunvar, server, "video")
    click(app, window, server)
    dialog(app, server)
    if how is None:
        app.close_window(window)
    else:
        app.signal(how)
    assert app.wait_exit(30) == 0, describe(app, server)
    assert wait_until(lambda: not app.helpers(), 20), "helpers left: %s" % app.helpers()
    assert [json.loads(q["value"]) for q in server.find("quitRTC")] == QUIT_12345
    shared = server.find("shared")
    assert not shared or json.loads(shared[0]["value"]).get("error"), shared


def test_close_self_with_the_dialog_open_ends_the_program_and_shares_nothing(lunvar, server):
    app, window = start(lunvar, server, "video-then-close")
    click(app, window, server)
    dialog(app, server)
    # The dialog holds up neither the page nor its closeSelf.
    server.add_page("/bridge_go/close", "go")
    assert app.wait_exit(30) == 0, describe(app, server)
    assert wait_until(lambda: not app.helpers(), 20), "helpers left: %s" % app.helpers()
    assert server.find("quitRTC") == []
    # The request may be refused on the way out; it is never granted.
    assert not [r for r in server.find("shared") if "video" in json.loads(r["value"])]


# ---------------------------------------------------------------------------------------------
# What a page cannot do: ask without the user, or have the user's typing or clicking share.


@pytest.mark.parametrize("mode", [
    pytest.param("load", id="at load, without any input"),
    pytest.param("synthetic", id="after key and mouse events of its own making"),
    pytest.param("late", id="6 s after the user's click"),
])
def test_a_request_without_a_recent_user_press_is_refused_without_a_dialog(lunvar, server, mode):
    app, window = start(lunvar, server, mode)
    if mode == "late":
        click(app, window, server)
    assert answer(server) == REFUSED, describe(app, server)
    assert not app.windows(DIALOG)
    closes_in_order(app, server, window)


def test_a_click_opens_one_dialog_only_and_a_request_again_after_escape_gets_none(lunvar, server):
    app, window = start(lunvar, server, "again")
    click(app, window, server)
    press(app, dialog(app, server), "Escape")
    assert answer(server) == REFUSED, describe(app, server)
    assert answer(server, "again") == REFUSED, describe(app, server)
    assert not app.windows(DIALOG)
    closes_in_order(app, server, window)


def test_typing_in_the_page_and_pressing_enter_shares_nothing(lunvar, server):
    # The page asks on the first key typed into its chat; the user types on, sending lines with
    # Enter, before and after the dialog's first second.
    app, window = start(lunvar, server, "chat")
    app.display.run("xdotool", "windowactivate", "--sync", str(window))
    app.display.run("xdotool", "mousemove", "--window", str(window), "100", "230", "click", "1")
    end = time.monotonic() + 4
    while time.monotonic() < end:
        app.display.run("xdotool", "type", "--delay", "40", "see you at 5 ")
        app.display.run("xdotool", "key", "Return", "space", "Return")
    assert server.find("typed"), describe(app, server)
    box = dialog(app, server)
    assert not server.find("shared"), describe(app, server)
    press(app, box, "Escape")
    assert answer(server) == REFUSED, describe(app, server)
    closes_in_order(app, server, window)


def test_a_click_where_share_appears_in_the_dialogs_first_second_shares_nothing(lunvar, server):
    # The page asks on a click where Share is about to appear, and the user clicks again. The
    # second click counts as one in the first second only if it was made within a second of the
    # first (the dialog appears after that); on a slower try the test tries again.
    app, window = start(lunvar, server, "video")
    click(app, window, server)
    box = dialog(app, server)
    x, y = share_button(app, box)
    out = app.display.run("xwininfo", "-id", str(box)).stdout
    left = int(re.search(r"Absolute upper-left X:\s+(\d+)", out)[1])
    top = int(re.search(r"Absolute upper-left Y:\s+(\d+)", out)[1])
    press(app, box, "Escape")
    assert answer(server) == REFUSED, describe(app, server)
    assert wait_until(lambda: not app.windows(DIALOG), 20), describe(app, server)
    for attempt in range(10):
        with server.lock:
            server.reports[:] = [r for r in server.reports if r.get("kind") != "shared"]
        app.display.run("xdotool", "mousemove", str(left + x), str(top + y))
        started = time.monotonic()
        app.display.run("xdotool", "click", "1")
        box = wait_until(lambda: app.windows(DIALOG), 20, 0.01)
        assert box, describe(app, server)
        app.display.run("xdotool", "click", "1")
        in_time = time.monotonic() - started < 1
        shared = wait_until(lambda: server.find("shared"), 2)
        assert not (shared and in_time), describe(app, server)
        if not shared:
            press(app, box[0], "Escape")
            assert answer(server) == REFUSED, describe(app, server)
        assert wait_until(lambda: not app.windows(DIALOG), 20), describe(app, server)
        if in_time:
            break
    else:
        pytest.skip("no try clicked within a second of the page's request")
    closes_in_order(app, server, window)


# ---------------------------------------------------------------------------------------------
# A user's request always reaches the dialog


@pytest.fixture
def busy_machine():
    """Every core busy, as on a machine doing other work; bounded in time."""
    loops = [subprocess.Popen(["timeout", "600", "sh", "-c", "while :; do :; done"])
             for _ in range(os.cpu_count() or 2)]
    yield
    end_processes(*loops)


def forget_reports(server):
    with server.lock:
        server.reports.clear()


def test_the_third_start_in_a_row_from_one_folder_gets_the_dialog_on_a_busy_machine(
        lunvar, server, tmp_path, busy_machine):
    folder = tmp_path / "Lunvar 应用"
    # The first start shares and is closed; the second refuses and gets SIGTERM.
    app, window = start(lunvar, server, "video", folder)
    click(app, window, server)
    shares_deliberately(app, server, dialog(app, server), "Enter")
    assert answer(server).get("video") == 1, describe(app, server)
    closes_in_order(app, server, window)
    forget_reports(server)
    app, window = start(lunvar, server, "video", folder)
    click(app, window, server)
    press(app, dialog(app, server), "Escape")
    assert answer(server) == REFUSED, describe(app, server)
    app.signal(signal.SIGTERM)
    assert app.wait_exit(60) == 0, describe(app, server)
    forget_reports(server)
    # The third's request after a click gets the dialog.
    app, window = start(lunvar, server, "video", folder)
    click(app, window, server)
    box = wait_until(lambda: app.windows(DIALOG) or server.find("shared"), 30, 0.05)
    assert box and not server.find("shared"), describe(app, server)
    press(app, box[0], "Escape")
    assert answer(server) == REFUSED, describe(app, server)
    closes_in_order(app, server, window)
