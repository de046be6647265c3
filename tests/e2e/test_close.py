"""The orderly close: quitRTC with the address key, the window hidden, exit 0, no helper left."""

import os
import signal
import socket
import threading

import pytest

from features import main_window, quit_calls
from harness import catches, wait_until

ROOM = "/room/close/"
NUMBER_KEY = ["number", "12345", True]


@pytest.fixture
def room(server):
    server.rooms["close"] = "close_room.html"
    return server


class Stalled:
    """A loopback server that reads requests and never answers them."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.url = "http://127.0.0.1:%d%s12345?u=1" % (self.port, ROOM)
        self.held = []
        self.chunks = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn = self.listener.accept()[0]
            except OSError:
                return
            self.held.append(conn)
            threading.Thread(target=self._read, args=(conn,), daemon=True).start()

    def _read(self, conn):
        while True:
            try:
                data = conn.recv(4096)
            except OSError:
                return
            if not data:
                return
            self.chunks.append(data)

    @property
    def received(self):
        return b"".join(self.chunks)

    def close(self):
        self.listener.close()
        for conn in self.held:
            conn.close()


@pytest.fixture
def stalled():
    s = Stalled()
    yield s
    s.close()


def open_room(lunvar, room, key="12345", query="u=1"):
    app = lunvar(room.url(ROOM) + key + "?" + query)
    assert app.wait_window(), app.output()
    assert room.wait_report("loaded"), app.output()
    return app, main_window(app)


def close(app, window, how):
    if how is None:
        app.close_window(window)
    else:
        app.signal(how)


def state(app):
    return "windows %s, alive %s\n%s" % (app.windows(), app.alive(), app.output())


def assert_ended(app, timeout=20):
    assert app.wait_exit(timeout) == 0, state(app)
    assert wait_until(lambda: not app.helpers(), 20), "helpers left: %s" % app.helpers()


def click_until(app, window, x, y, room, count, timeout=15):
    """Clicks until the page has reported `count` clicks; a just-restored window may drop one."""
    def attempt():
        app.display.run("xdotool", "mousemove", "--window", str(window), str(x), str(y),
                        "click", "1")
        return wait_until(lambda: len(room.find("click")) >= count, 0.5)
    return wait_until(attempt, timeout, 0)


CLOSES = [pytest.param(None, id="window manager"),
          pytest.param(signal.SIGTERM, id="SIGTERM"),
          pytest.param(signal.SIGINT, id="SIGINT"),
          pytest.param(signal.SIGHUP, id="SIGHUP")]


@pytest.mark.parametrize("how", CLOSES)
def test_a_close_runs_quitrtc_once_hides_the_window_and_exits_0(lunvar, room, how):
    app, window = open_room(lunvar, room)
    close(app, window, how)
    assert wait_until(lambda: not app.windows(), 20), app.output()
    assert_ended(app)
    assert quit_calls(room) == [NUMBER_KEY]


@pytest.mark.parametrize("key, expected", [
    pytest.param("12345", NUMBER_KEY, id="digits: a number"),
    pytest.param("0", ["number", "0", True], id="zero: a number"),
    pytest.param("123456789012345", ["number", "123456789012345", True], id="15 digits: a number"),
    # Anything but a plain number reaches the page as the text it is.
    pytest.param("abc", ["string", "abc", True], id="letters, not the page's variable"),
    pytest.param("a1b2", ["string", "a1b2", True], id="letters and digits"),
    pytest.param("debugger", ["string", "debugger", True], id="a keyword"),
    pytest.param("this", ["string", "this", True], id="this"),
    pytest.param("quitRTC", ["string", "quitRTC", True], id="the function's own name"),
    pytest.param("0123", ["string", "0123", True], id="leading zero, not octal"),
    pytest.param("0x1F", ["string", "0x1F", True], id="hex"),
    pytest.param("1e3", ["string", "1e3", True], id="exponent"),
    pytest.param("1_0", ["string", "1_0", True], id="numeric separator"),
    pytest.param("1234567890123456", ["string", "1234567890123456", True], id="16 digits"),
    pytest.param("1),evil(1", ["string", "1),evil(1", True], id="a call breaking out"),
    pytest.param("'+evil(1)+'${evil(2)}", ["string", "'+evil(1)+'${evil(2)}", True],
                 id="single quotes and template placeholder"),
    pytest.param('x\\");evil(1', ["string", 'x\\");evil(1', True], id="backslash and quote"),
    pytest.param("a\nb);evil(1", ["string", "a\nb);evil(1", True], id="line feed"),
    pytest.param("房间1", ["string", "房间1", True], id="non-ASCII"),
])
def test_quitrtc_gets_the_key_of_argument_1_and_nothing_else_runs(lunvar, room, key, expected):
    app, window = open_room(lunvar, room, key)
    app.close_window(window)
    assert_ended(app)
    assert quit_calls(room) == [expected]
    assert room.find("evil") == []


def test_quitrtc_gets_the_key_of_argument_1_after_the_page_moved_on(lunvar, room):
    app, window = open_room(lunvar, room, query="mode=hop")
    assert wait_until(lambda: room.requested(ROOM + "elsewhere"), 20), app.output()
    assert wait_until(lambda: len(room.find("loaded")) == 2, 20), app.output()
    app.close_window(window)
    assert_ended(app)
    assert quit_calls(room) == [NUMBER_KEY]


@pytest.mark.parametrize("address", [
    pytest.param(ROOM + "12345", id="no question mark"),
    pytest.param(ROOM + "?u=1", id="nothing between slash and question mark"),
])
def test_an_address_without_a_key_runs_no_quitrtc_and_exits_0(lunvar, room, address):
    app = lunvar(room.url(address))
    assert app.wait_window(), app.output()
    assert room.wait_report("loaded"), app.output()
    app.close_window(main_window(app))
    assert wait_until(lambda: not app.windows(), 20), app.output()
    assert_ended(app)
    assert room.find("quitRTC") == []


@pytest.mark.parametrize("stage", ["signal handled", "helpers running", "page still loading"])
def test_a_close_while_the_program_starts_exits_0_and_leaves_nothing(lunvar, room, stalled,
                                                                      stage):
    if stage == "page still loading":
        app = lunvar(stalled.url)
        assert app.wait_window(), app.output()
        assert wait_until(lambda: stalled.held, 20), app.output()
    else:
        app = lunvar(room.url(ROOM + "12345?u=1"))
        if stage == "signal handled":
            # Earlier than this the signal's default action ends the process.
            assert wait_until(lambda: catches(app.pid, signal.SIGTERM), 20, 0.001)
        else:
            assert wait_until(app.helpers, 20, 0.01), app.output()
    app.signal(signal.SIGTERM)
    assert_ended(app)
    assert app.windows() == []


def test_a_page_stuck_in_an_endless_loop_does_not_hold_up_the_close(lunvar, room):
    app, window = open_room(lunvar, room, query="u=1&mode=loop")
    assert room.wait_report("looping"), app.output()
    app.close_window(window)
    assert wait_until(lambda: not app.windows(), 20), app.output()
    assert_ended(app)


def test_the_window_is_hidden_while_quitrtc_runs_and_a_quitrtc_that_never_returns_is_cut_short(
        lunvar, room, stalled):
    app, window = open_room(lunvar, room, query="u=1&mode=hold&port=%d" % stalled.port)
    app.close_window(window)
    # quitRTC now waits for an answer that never comes, so the close is still under way.
    assert wait_until(lambda: b"/held" in stalled.received, 20), app.output()
    assert app.windows() == []
    assert_ended(app)
    assert quit_calls(room) == [NUMBER_KEY]


@pytest.mark.parametrize("moment", ["right after the kill", "once it is gone",
                                    "once the page is back"])
def test_a_close_after_the_renderer_was_killed_exits_0(lunvar, room, moment):
    app, window = open_room(lunvar, room)
    killed = app.renderers()
    assert killed, app.helpers()
    for pid in killed:
        os.kill(pid, signal.SIGKILL)
    if moment != "right after the kill":
        assert wait_until(lambda: not set(killed) & set(app.helpers()), 20)
    if moment == "once the page is back":
        assert wait_until(lambda: len(room.find("loaded")) == 2, 20), app.output()
    app.close_window(window)
    assert_ended(app)
    if moment == "once the page is back":
        assert quit_calls(room) == [NUMBER_KEY]


@pytest.mark.parametrize("how", CLOSES[:2])
def test_a_page_that_asks_to_stay_does_not_hold_up_the_close(lunvar, room, how):
    app, window = open_room(lunvar, room, query="u=1&mode=stay")
    # A click makes the page's wish count: the engine prompts only after a user gesture.
    assert click_until(app, window, 400, 300, room, 1), app.output()
    close(app, window, how)
    # No prompt: neither the window nor a dialog stays on screen.
    assert wait_until(lambda: not app.windows(), 20), app.output()
    assert_ended(app)
    assert quit_calls(room) == [NUMBER_KEY]


@pytest.mark.parametrize("mode", [
    pytest.param("alert"),
    pytest.param("confirm"),
    pytest.param("prompt"),
    pytest.param("leave", id="leave prompt"),
])
def test_a_signal_while_a_page_dialog_is_open_exits_0(lunvar, room, mode):
    app, window = open_room(lunvar, room, query="u=1&mode=" + mode)
    assert click_until(app, window, 400, 300, room, 1), app.output()
    assert wait_until(lambda: len(app.windows()) == 2, 20), "no dialog: %s" % app.windows()
    app.signal(signal.SIGTERM)
    assert_ended(app)


def test_a_burst_of_close_requests_runs_quitrtc_once_and_exits_0(lunvar, room):
    app, window = open_room(lunvar, room)
    signals = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
    for i in range(20):
        app.close_window(window)
        if i % 3 == 0:
            app.signal(signals[i % len(signals)])
    assert_ended(app)
    assert quit_calls(room) == [NUMBER_KEY]


def test_minimising_and_restoring_keeps_the_page_and_a_later_close_exits_0(lunvar, room):
    app, window = open_room(lunvar, room)
    app.display.run("xdotool", "windowminimize", str(window))
    assert wait_until(lambda: not app.windows(), 20)
    app.display.run("xdotool", "windowactivate", str(window))
    assert wait_until(lambda: app.windows() == [window], 20)
    assert click_until(app, window, 400, 300, room, 1), app.output()
    assert len(room.requested(ROOM)) == 1
    assert len(room.find("loaded")) == 1
    app.close_window(window)
    assert_ended(app)
    assert quit_calls(room) == [NUMBER_KEY]


def test_moving_the_window_with_a_select_list_open_keeps_the_program_and_page_working(
        lunvar, room):
    app, window = open_room(lunvar, room)

    def open_list():
        app.display.run("xdotool", "mousemove", "--window", str(window), "60", "30",
                        "click", "1")
        return wait_until(lambda: [w for w in app.windows() if w != window], 2)
    assert wait_until(open_list, 20, 0), "the select list did not open"
    app.display.run("xdotool", "windowmove", str(window), "100", "100")
    # The open list goes with the move instead of staying where the window was.
    assert wait_until(lambda: app.windows() == [window], 20), app.windows()
    assert app.alive()
    assert click_until(app, window, 400, 300, room, 1), app.output()
    app.close_window(window)
    assert_ended(app)
    assert quit_calls(room) == [NUMBER_KEY]
