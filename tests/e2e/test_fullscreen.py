"""Fullscreen: the page's requestFullscreen() after a click makes the window fullscreen, and it
comes back when the page leaves it or the user presses Escape; a close from fullscreen is as from
the normal window."""

import json
import signal

import pytest

from features import click, describe, ends_in_order, press, start
from harness import wait_until


def fullscreen(app, window):
    return "_NET_WM_STATE_FULLSCREEN" in app.display.xprop("-id", str(window), "_NET_WM_STATE")


def enter(lunvar, server):
    app, window = start(lunvar, server, "fullscreen")
    state = json.loads(server.wait_report("state")["value"])
    assert state["fullscreenEnabled"] is True, state
    assert not fullscreen(app, window)
    click(app, window, server)
    assert server.wait_report("entered", "ok"), describe(app, server)
    assert server.wait_report("fullscreen", "true"), describe(app, server)
    assert wait_until(lambda: fullscreen(app, window), 20), describe(app, server)
    return app, window


LEAVE = {
    "Escape": lambda app, window, server: press(app, window, "Escape"),
    "the page's exitFullscreen": lambda app, window, server:
        server.add_page("/bridge_go/exit-fullscreen", "go"),
    "the window manager": lambda app, window, server:
        app.display.run("wmctrl", "-i", "-r", hex(window), "-b", "remove,fullscreen"),
}


@pytest.mark.parametrize("leave", LEAVE.values(), ids=LEAVE.keys())
def test_the_page_goes_fullscreen_and_back(lunvar, server, leave):
    app, window = enter(lunvar, server)
    leave(app, window, server)
    assert server.wait_report("fullscreen", "false"), describe(app, server)
    assert wait_until(lambda: not fullscreen(app, window), 20), describe(app, server)
    app.close_window(window)
    ends_in_order(app, server)


def test_a_frame_of_another_site_without_allowfullscreen_is_refused(lunvar, server):
    app, window = start(lunvar, server, "none", "&frame=1")
    assert server.wait_report("frame-permission"), describe(app, server)
    click(app, window, server)
    assert server.wait_report("entered", "TypeError"), describe(app, server)
    assert not fullscreen(app, window) and not server.find("fullscreen")
    app.close_window(window)
    ends_in_order(app, server)


CLOSES = {
    "window manager": (lambda app, window, server: app.close_window(window), True),
    "SIGTERM": (lambda app, window, server: app.signal(signal.SIGTERM), True),
    "closeSelf": (lambda app, window, server: server.add_page("/bridge_go/close", "go"), False),
}


@pytest.mark.parametrize("close,quits", CLOSES.values(), ids=CLOSES.keys())
def test_a_close_from_fullscreen_ends_as_from_the_normal_window(lunvar, server, close, quits):
    app, window = enter(lunvar, server)
    close(app, window, server)
    ends_in_order(app, server, None if quits else [])
