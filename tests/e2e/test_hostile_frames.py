"""Frames of another site than the call page: they cannot freeze, crash or end the call, spend
the page's allowance of wrong keys, grow the browser without bound, or get the key at a close.
The call page is pages/frames_room.html; its frame pages/frames_frame.html does what the mode
names."""

import time

import pytest

from harness import TEST_FLAGS, wait_until
from features import QUIT_12345, assert_ended, describe, main_window, quit_calls
from test_hostile import click

# The browser's memory may grow by this much under a console flood, and no more.
FLOOD_BOUND_MB = 100


def room(server, mode):
    server.rooms["frames"] = "frames_room.html"
    return server.url("/room/frames/12345?mode=%s" % mode)


def ticks(server):
    return len(server.find("tick"))


def rss_mb(pid):
    """The process's resident memory; None once it has ended."""
    try:
        with open("/proc/%d/status" % pid) as f:
            rss = [int(line.split()[1]) for line in f if line.startswith("VmRSS:")]
    except OSError:
        return None
    return rss[0] / 1024 if rss else None


def gone_from(app, pids):
    return [pid for pid in pids if pid not in app.renderers()]


# ---------------------------------------------------------------------------------------------
# A frame that hangs or crashes its renderer: each site has a renderer of its own, so the call
# page is neither frozen nor reloaded, and its close still runs quitRTC.

HANGS_OR_CRASHES = [
    pytest.param("busy", None, id="a frame that keeps its thread busy"),
    # A small script heap, so that the frame exhausts it at once.
    pytest.param("crash", TEST_FLAGS + " --js-flags=--max-old-space-size=32",
                 id="a frame that exhausts its script heap"),
]


@pytest.mark.parametrize("mode, flags", HANGS_OR_CRASHES)
def test_a_cross_site_frame_that_hangs_or_crashes_leaves_the_call_running(
        lunvar, server, mode, flags):
    app = lunvar(room(server, mode), env=flags and {"QTWEBENGINE_CHROMIUM_FLAGS": flags})
    window = main_window(app)
    assert server.wait_report("frame", mode, 30), describe(app, server)
    renderers = app.renderers()
    assert len(renderers) >= 2, "one renderer for both sites: %s" % renderers
    if mode == "crash":
        assert wait_until(lambda: gone_from(app, renderers), 60), describe(app, server)
    # The page's timer goes on while the frame hangs, or after it crashed.
    seen = ticks(server)
    assert wait_until(lambda: ticks(server) >= seen + 20, 60), describe(app, server)
    assert len(server.find("loaded")) == 1, describe(app, server)
    app.close_window(window)
    assert_ended(app, server)
    assert quit_calls(server) == QUIT_12345, describe(app, server)


# ---------------------------------------------------------------------------------------------
# Wrong keys from another site's frame spend nothing of the page's own allowance.


def test_a_cross_site_frames_wrong_key_flood_does_not_drop_the_pages_key(lunvar, server):
    app = lunvar(room(server, "wrong-keys"))
    assert server.wait_report("naming", "12345", 60), describe(app, server)
    assert_ended(app, server)
    assert server.find("quitRTC") == [], describe(app, server)


# ---------------------------------------------------------------------------------------------
# A console flood from another site's frame


def test_a_cross_site_frames_console_flood_keeps_the_browser_bounded_and_close_self_working(
        lunvar, server):
    app = lunvar(room(server, "console"))
    assert server.wait_report("frame", "console", 30), describe(app, server)
    main_window(app)
    time.sleep(1)  # the load's own allocations settle
    before = rss_mb(app.pid)
    assert before, describe(app, server)
    peak = before

    def sample(kind):
        nonlocal peak
        peak = max(peak, rss_mb(app.pid) or 0)
        return server.find(kind)

    server.add_page("/go/flood", "go")
    assert wait_until(lambda: sample("paused"), 300, 0.5), describe(app, server)
    during = peak
    # Whatever the engine queued is handed over and freed, or was never queued.
    wait_until(lambda: False, 3, 0.5)
    after = rss_mb(app.pid)
    assert after, describe(app, server)
    server.add_page("/go/again", "go")
    # The page names its key while the flood goes on.
    assert wait_until(lambda: sample("naming") or not app.alive(), 120, 0.5), \
        describe(app, server)
    print("browser RSS MB: before %.0f, during %.0f, after %.0f, again %.0f, messages %s" % (
        before, during, after, peak, [r["value"] for r in server.find("logged")][-1:]))
    assert during - before <= FLOOD_BOUND_MB, (before, during)
    assert after - before <= FLOOD_BOUND_MB, (before, after)
    assert peak - before <= FLOOD_BOUND_MB, (before, peak)
    assert_ended(app, server)
    assert server.find("quitRTC") == [], describe(app, server)


# ---------------------------------------------------------------------------------------------
# The top taken to another site while the page is busy at the close: the exit script, queued
# while the page was there, checks where it runs and names no key in the other site's document.


def test_no_exit_script_runs_in_the_document_of_a_site_the_top_was_taken_to(lunvar, server):
    # The other site's scripts have not run when a script queued before it would: the engine's
    # log of what a page's scripts report shows whether one ran there all the same.
    app = lunvar(room(server, "take-top"), env={"QTWEBENGINE_CHROMIUM_FLAGS": TEST_FLAGS +
                                                " --enable-logging=stderr --log-level=0"})
    window = main_window(app)
    assert server.wait_report("frame", "take-top", 30), describe(app, server)
    click(app, window, server)
    assert server.wait_report("busy", "take-top", 30), describe(app, server)
    # The other site's document is on its way while the page is still busy: the user closes.
    assert wait_until(lambda: server.requested("/frames_elsewhere.html"), 30), \
        describe(app, server)
    app.close_window(window)
    assert_ended(app, server)
    time.sleep(0.5)  # a beacon sent at the end arrives
    assert [q for q in quit_calls(server) if q[0] == "elsewhere"] == [], describe(app, server)
    assert "quitRTC" not in app.output(), describe(app, server)
