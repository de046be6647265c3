"""The main window: its caption, that it is shown once, its size and place, what it lets the
window manager offer, its icon, and a page that follows its size."""

import os
import pathlib
import re
import subprocess
import types

import pytest

from harness import Lunvar, Recorder, closed_in_order, wait_until
from xwindows import cardinals, frame_extents, geometry, screen_size

CAPTION = "Lunvar信息音视频V1.0"
CLIENT_SIZE = (800, 450)

# _MOTIF_WM_HINTS: flags, then the function and decoration bits.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 0x1, 0x2
MWM_ALL = 0x1  # in both sets: "everything but the bits given"
MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE = 0x2, 0x4, 0x8
MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 0x10, 0x20
MWM_DECOR_RESIZEH, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x4, 0x20, 0x40


def mwm_allows(bits, flag):
    return bool(bits & flag) != bool(bits & MWM_ALL)


def resize(display, window, width, height, timeout=30):
    """Asks the window manager for a new client size until the window has it."""
    def done():
        if geometry(display, window)[2:] == (width, height):
            return True
        # Asked again: a request can get lost while the window manager is still placing it.
        display.run("xdotool", "windowsize", str(window), str(width), str(height))
        return False

    return wait_until(done, timeout, 1.0)


class WindowWatch:
    """Records, from the root window, every client window the window manager takes in."""

    def __init__(self, display, log):
        self.log = pathlib.Path(log)
        with open(self.log, "w") as out:
            # Line-buffered, so that the log is complete whenever it is read.
            self.proc = subprocess.Popen(
                ["stdbuf", "-oL", "xev", "-root", "-event", "substructure", "-event", "property"],
                env=dict(os.environ, DISPLAY=display.name), stdout=out,
                stderr=subprocess.DEVNULL)

        def ready():
            display.run("xprop", "-root", "-f", "_LUNVAR_TEST_MARK", "8s", "-set",
                        "_LUNVAR_TEST_MARK", "1")
            return "_LUNVAR_TEST_MARK" in self.log.read_text()

        assert wait_until(ready, 10, 0.2), "xev did not start"

    def taken_in(self):
        """Windows put into a frame, in order (not those given back to the root)."""
        found = re.findall(r"ReparentNotify event.*\n\s+event (0x[0-9a-f]+), "
                           r"window (0x[0-9a-f]+), parent (0x[0-9a-f]+)", self.log.read_text())
        return [int(window, 16) for root, window, parent in found if parent != root]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


@pytest.fixture(scope="class")
def shown(display, tmp_path_factory):
    """One start of the program on a room page, shared by the checks of its window."""
    folder = tmp_path_factory.mktemp("window")
    server = Recorder()
    watch = WindowWatch(display, folder / "xev.log")
    app = Lunvar(display, folder / "Lunvar 应用", [server.url("/room/12345?u=1")])
    try:
        assert app.wait_window(), app.output()
        assert server.wait_report("loaded", "function", 30), app.output()
        window = app.wait_window()
        assert frame_extents(display, window), "the window manager did not frame the window"
        yield types.SimpleNamespace(display=display, app=app, window=window, watch=watch)
        assert closed_in_order(app) == 0, app.output()
    finally:
        app.kill()
        watch.stop()
        server.shutdown()
        server.server_close()


class TestTheWindow:
    """Checks of one shown window; the program ends with the class."""

    def test_the_window_is_captioned_with_the_product_name(self, shown):
        name = shown.display.run("xdotool", "getwindowname", str(shown.window)).stdout
        assert name.rstrip("\n") == CAPTION
        net_name = shown.display.xprop("-id", str(shown.window), "-notype", "_NET_WM_NAME")
        assert net_name.split("=", 1)[1].strip() == '"%s"' % CAPTION

    def test_the_window_is_shown_once_not_destroyed_and_made_again(self, shown):
        assert shown.watch.taken_in() == [shown.window]

    def test_the_program_shows_exactly_one_window(self, shown):
        assert shown.app.windows() == [shown.window]

    def test_the_client_area_is_800_by_450(self, shown):
        assert geometry(shown.display, shown.window)[2:] == CLIENT_SIZE

    def test_the_window_is_centred_on_the_screen(self, shown):
        x, y, width, height = geometry(shown.display, shown.window)
        left, right, top, bottom = frame_extents(shown.display, shown.window)
        screen_width, screen_height = screen_size(shown.display)
        # Centring the client area or the framed window are both fine: allow the frame's size.
        assert abs(x + width / 2 - screen_width / 2) <= left + right + 1, (x, width)
        assert abs(y + height / 2 - screen_height / 2) <= top + bottom + 1, (y, height)

    def test_the_window_asks_for_no_maximise_function_or_button(self, shown):
        hints = cardinals(shown.display, shown.window, "_MOTIF_WM_HINTS")
        assert hints, "no _MOTIF_WM_HINTS: the window manager offers maximise"
        flags, functions, decorations = hints[:3]
        assert flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS, hints
        assert not mwm_allows(functions, MWM_FUNC_MAXIMIZE), hints
        assert not mwm_allows(decorations, MWM_DECOR_MAXIMIZE), hints
        # What stays: a sizeable border, minimise, close.
        for bit in (MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_CLOSE):
            assert mwm_allows(functions, bit), (hints, bit)
        for bit in (MWM_DECOR_RESIZEH, MWM_DECOR_MINIMIZE):
            assert mwm_allows(decorations, bit), (hints, bit)

    def test_the_window_stays_resizable_minimizable_and_closable(self, shown):
        hints = shown.display.xprop("-id", str(shown.window), "WM_NORMAL_HINTS")
        sizes = dict(re.findall(r"program specified (minimum|maximum) size: (\d+ by \d+)", hints))
        assert "minimum" not in sizes or sizes.get("minimum") != sizes.get("maximum"), hints
        # openbox keeps offering maximise whatever the hints say, so only these are checked here.
        actions = shown.display.xprop("-id", str(shown.window), "_NET_WM_ALLOWED_ACTIONS")
        for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"):
            assert action in actions, actions

    def test_the_window_has_an_icon(self, shown):
        icon = cardinals(shown.display, shown.window, "_NET_WM_ICON")
        assert icon and icon[0] > 0 and icon[1] > 0, "no _NET_WM_ICON"
        width, height = icon[:2]
        pixels = icon[2:2 + width * height]
        assert len(pixels) == width * height
        assert any(p >> 24 for p in pixels), "the icon is fully transparent"


def test_resizing_the_window_resizes_the_page_with_it(lunvar, server, display):
    app = lunvar(server.url("/startup_resize.html"))
    assert app.wait_window(), app.output()
    assert server.wait_report("size", "%dx%d" % CLIENT_SIZE, 30), server.find("size")
    window = app.wait_window()
    for width, height in ((640, 360), (1000, 600)):
        assert resize(display, window, width, height), geometry(display, window)
        assert server.wait_report("size", "%dx%d" % (width, height)), server.find("size")
    assert closed_in_order(app) == 0, app.output()
