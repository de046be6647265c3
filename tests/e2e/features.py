"""What the fullscreen, download and notification tests share: the room page that asks for
each on a click (pages/features_room.html), real X input, and the checks of an orderly end."""

import json

from harness import wait_until

CAPTION = "Lunvar信息音视频V1.0"
QUIT_12345 = [["number", "12345", True]]
ROOM = "/room/features/12345?do=%s"


def describe(app, server=None, session=None):
    """What a failed check shows: the program, whether the window manager is (still) there (a
    close through it needs one), what the page reported, what the session bus was asked."""
    manager = app.display.wm.poll() is None and \
        "_NET_SUPPORTING_WM_CHECK" in app.display.xprop("-root")
    lines = ["alive: %s, windows: %s, window manager: %s" % (app.alive(), app.windows(), manager)]
    if server is not None:
        with server.lock:
            lines.append("reports: %s" % list(server.reports))
    if session is not None:
        lines.append("bus: %s" % session.calls())
    return "\n".join(lines + [app.output()])


def other_origin(server, path):
    """The same server under another name: another origin."""
    return "http://localhost:%d%s" % (server.server_address[1], path)


def main_window(app):
    """The window once the engine's view is in it (Qt replaces the first native window then)."""
    windows = wait_until(lambda: [w for w in app.windows() if app.display.run(
        "xdotool", "getwindowname", str(w)).stdout.strip() == CAPTION], 30)
    assert windows and len(windows) == 1, (windows, app.output())
    return windows[0]


def start(lunvar, server, what, query="", env=None):
    server.rooms["features"] = "features_room.html"
    app = lunvar(server.url(ROOM % what + query), env=env)
    assert server.wait_report("loaded", timeout=30), describe(app, server)
    return app, main_window(app)


def click(app, window, server):
    """A user's click in the page (a page may ask for fullscreen, a download, notifications or
    a share only after one); again until the page has it. Near the corner: a click that comes
    again must not land on a dialog centred on the window."""
    def attempt():
        app.display.run("xdotool", "mousemove", "--window", str(window), "20", "20",
                        "click", "1")
        return wait_until(lambda: server.find("click"), 2)
    assert wait_until(attempt, 20, 0), describe(app, server)


def press(app, window, key):
    # To the focused window: a key sent to a named window can stay down in the server.
    app.display.run("xdotool", "windowactivate", "--sync", str(window))
    app.display.run("xdotool", "key", key)


def reports(server, kind):
    return [r.get("value") for r in server.find(kind)]


def quit_calls(server):
    return [json.loads(q["value"]) for q in server.find("quitRTC")]


def assert_ended(app, server, timeout=30):
    """Exit 0 and no helper left."""
    assert app.wait_exit(timeout) == 0, describe(app, server)
    assert wait_until(lambda: not app.helpers(), 20), "helpers left: %s" % app.helpers()


def ends_in_order(app, server, quit=None):
    """Exit 0, no helper left, and quitRTC once (quit=[]: a closeSelf end, none)."""
    assert_ended(app, server)
    assert quit_calls(server) == (QUIT_12345 if quit is None else quit)
