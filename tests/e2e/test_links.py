"""What a page asks for besides its own frame: nothing but http, https and mailto ever reaches
the desktop, and only from the user's link or window.open in the program's own page; popups open
as windows of the program and never hold up its close. Real X input, a stand-in default browser
(a recording xdg-open first on PATH)."""

import json

import pytest

from features import QUIT_12345, assert_ended, describe, quit_calls
from harness import default_browser, refused, wait_until

# How long an attempt is given to reach the desktop before the test counts it as kept back.
GRACE_S = 3


def start(lunvar, server, tmp_path, page, mode):
    server.rooms["links"] = page
    env, opened = default_browser(tmp_path / "desktop")
    app = lunvar(server.url("/room/links/12345?mode=%s" % mode), env=env)
    assert server.wait_report("loaded"), describe(app, server)
    window = app.wait_window()
    assert window, describe(app, server)
    return app, window, opened


def click(app, window, server, count=1, timeout=20):
    """Clicks until the page (or its frame) has seen `count` clicks."""
    def attempt():
        app.display.run("xdotool", "mousemove", "--window", str(window), "400", "300",
                        "click", "1")
        return wait_until(lambda: len(server.find("click")) >= count, 1)
    assert wait_until(attempt, timeout, 0), describe(app, server)


def assert_closes_in_order(app, server, window, quit=QUIT_12345):
    assert app.alive() and window in app.windows(), describe(app, server)
    app.close_window(window)
    assert_ended(app, server)
    assert quit_calls(server) == quit, describe(app, server)


def away(server):
    return "http://localhost:%d/links_away.html" % server.server_address[1]


# ---------------------------------------------------------------------------------------------
# Addresses kept from the desktop: every scheme but http, https and mailto, from every frame, and
# anything a frame of another site asks for. Each row is a mode of links_room.html (and, for
# frames, links_frame.html). Afterwards the page is still shown, alone, and closes in order.

KEPT_BACK = [
    pytest.param("link-scheme", id="custom-scheme link clicked in the page"),
    pytest.param("link-smb", id="smb: link clicked in the page"),
    pytest.param("script-scheme", id="custom scheme set by the page's script on a click"),
    pytest.param("open-scheme", id="custom scheme in window.open on a click"),
    pytest.param("frame-scheme", id="custom scheme from a clicked cross-site frame"),
    pytest.param("frame-smb", id="smb: from a clicked cross-site frame"),
    pytest.param("frame-top-scheme", id="custom scheme for the top from a clicked cross-site frame"),
    pytest.param("frame-mailto", id="mailto: link clicked in a cross-site frame"),
    pytest.param("frame-blank", id="target=_blank link clicked in a cross-site frame"),
    pytest.param("frame-open", id="window.open(url) from a clicked cross-site frame"),
    pytest.param("frame-open-popup", id="popup from a clicked cross-site frame"),
]


@pytest.mark.parametrize("mode", KEPT_BACK)
def test_no_other_scheme_reaches_the_desktop(lunvar, server, tmp_path, mode):
    app, window, opened = start(lunvar, server, tmp_path, "links_room.html", mode)
    if mode.startswith("frame-"):
        assert server.wait_report("frame"), describe(app, server)
    click(app, window, server)
    assert server.wait_report("attempted", mode), describe(app, server)
    assert wait_until(opened, GRACE_S) is None, opened()
    assert app.windows() == [window] and not server.find("away"), describe(app, server)
    assert_closes_in_order(app, server, window)
    assert opened() == []


# ---------------------------------------------------------------------------------------------
# The user's links and window.open in the program's own page reach the user's browser (the
# stand-in); the call stays in the window.

HANDED_OVER = [
    pytest.param("link-mailto", lambda server: "mailto:someone@example.com?subject=hi",
                 id="mailto: link"),
    pytest.param("link-blank", away, id="target=_blank link"),
    pytest.param("open-url", away, id="window.open(url) on a click"),
    pytest.param("link-cross", away, id="link to another site"),
]


@pytest.mark.parametrize("mode, address", HANDED_OVER)
def test_the_users_link_reaches_the_default_browser_and_the_call_stays(lunvar, server, tmp_path,
                                                                       mode, address):
    app, window, opened = start(lunvar, server, tmp_path, "links_room.html", mode)
    click(app, window, server)
    assert wait_until(opened, 20), describe(app, server)
    assert set(opened()) == {address(server)}, opened()
    assert app.wait_exit(1) is None and not server.find("away"), describe(app, server)
    assert_closes_in_order(app, server, window)


def test_a_script_navigation_to_another_site_stays_in_the_window(lunvar, server, tmp_path):
    app, window, opened = start(lunvar, server, tmp_path, "links_room.html", "script-cross")
    click(app, window, server)
    arrived = server.wait_report("away")
    assert arrived and arrived["value"] == "http://localhost:%d" % server.server_address[1], \
        describe(app, server)
    assert opened() == []
    # Another site is shown: it does not hear the key.
    assert_closes_in_order(app, server, window, quit=[])


# ---------------------------------------------------------------------------------------------
# Popups


def popup_room(lunvar, server, tmp_path, mode):
    return start(lunvar, server, tmp_path, "popup_room.html", mode)


def others(app, window):
    return [w for w in app.windows() if w != window]


def test_a_sign_in_popup_posts_to_its_opener_and_closes_itself(lunvar, server, tmp_path):
    app, window, opened = popup_room(lunvar, server, tmp_path, "signin")
    click(app, window, server)
    popup = wait_until(lambda: app.windows("^Sign in$"), 20, 0.1)
    assert popup and popup[0] != window, describe(app, server)
    message = server.wait_report("message")
    assert message, describe(app, server)
    origin = "http://localhost:%d" % server.server_address[1]
    assert json.loads(message["value"]) == [origin, {"token": "t-p1"}]
    assert server.wait_report("closed", "p1"), describe(app, server)
    assert wait_until(lambda: app.windows() == [window], 20), describe(app, server)
    assert opened() == []
    assert_closes_in_order(app, server, window)


def test_a_popup_cannot_end_the_program_nor_use_camera_or_microphone(lunvar, server, tmp_path):
    app, window, _ = popup_room(lunvar, server, tmp_path, "stay")
    click(app, window, server)
    found = server.wait_report("popup")
    assert found, describe(app, server)
    kind, answer, has_opener = json.loads(found["value"])
    assert has_opener and kind in ("undefined", "function"), found
    media = server.wait_report("media")
    assert media and media["value"] == refused(), describe(app, server)
    assert app.wait_exit(GRACE_S) is None, describe(app, server)
    assert len(others(app, window)) == 1, describe(app, server)


@pytest.mark.parametrize("how", ["main window", "SIGTERM"])
def test_a_close_with_popups_open_closes_them_runs_quitrtc_once_and_exits_0(lunvar, server,
                                                                             tmp_path, how):
    app, window, _ = popup_room(lunvar, server, tmp_path, "stay")
    click(app, window, server, count=2)
    assert wait_until(lambda: len(server.find("popup")) == 2, 20), describe(app, server)
    assert wait_until(lambda: len(others(app, window)) == 2, 20), describe(app, server)
    if how == "SIGTERM":
        app.signal()
    else:
        app.close_window(window)
    assert_ended(app, server)
    assert quit_calls(server) == QUIT_12345, describe(app, server)


def test_the_user_closes_a_popup_and_the_program_goes_on(lunvar, server, tmp_path):
    app, window, _ = popup_room(lunvar, server, tmp_path, "stay")
    click(app, window, server)
    popup = wait_until(lambda: others(app, window), 20, 0.1)
    assert popup, describe(app, server)
    app.close_window(popup[0])
    assert server.wait_report("closed", "p1"), describe(app, server)
    assert wait_until(lambda: app.windows() == [window], 20), describe(app, server)
    assert_closes_in_order(app, server, window)


def test_at_most_five_popups_are_open_at_once(lunvar, server, tmp_path):
    app, window, _ = popup_room(lunvar, server, tmp_path, "stay")
    click(app, window, server, count=7, timeout=60)
    assert wait_until(lambda: len(server.find("closed")) >= 2, 20), describe(app, server)
    assert len(server.find("popup")) <= 5, describe(app, server)
    assert len(others(app, window)) <= 5
    assert_closes_in_order(app, server, window)


def test_a_popup_without_the_users_gesture_does_not_open(lunvar, server, tmp_path):
    app, window, _ = popup_room(lunvar, server, tmp_path, "no-gesture")
    assert server.wait_report("closed", "p1"), describe(app, server)
    assert not server.find("popup") and others(app, window) == [], describe(app, server)
    assert_closes_in_order(app, server, window)
