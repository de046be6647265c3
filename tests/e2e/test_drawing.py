"""The window draws the page, and a call's video in it, with the CPU alone: the engine renders
without the GPU, and nothing in the program loads an OpenGL driver."""

import pathlib

from harness import wait_until
from xpixels import colours

PAGE = (255, 0, 255)  # the page's background
# Mesa's GL libraries and the software driver they load (with LLVM for its shaders).
GL_DRIVERS = ("libGLX_mesa", "libEGL_mesa", "swrast_dri", "libLLVM")
# Points of the 800×450 page outside the 320×240 video at its top left, and inside the video.
OUTSIDE = [(x, y) for x in range(360, 800, 80) for y in range(20, 450, 80)] + \
          [(x, y) for x in range(20, 320, 60) for y in (300, 400)]
INSIDE = [(x, y) for x in range(10, 320, 20) for y in range(10, 240, 20)]


def near(a, b, slack=24):
    return all(abs(p - q) <= slack for p, q in zip(a, b))


def test_the_page_and_a_calls_video_are_drawn_and_no_gl_driver_is_loaded(
        lunvar, server, display):
    app = lunvar(server.url("/drawing_call.html"))
    window = app.wait_window()
    assert window, app.output()
    playing = server.wait_report("playing", timeout=40)
    assert playing and playing["value"].isdigit(), (playing, app.output())

    def page_drawn():
        got = colours(display.name, window, OUTSIDE)
        return got and all(near(p, PAGE) for p in got)

    assert wait_until(page_drawn, 20, 0.2), colours(display.name, window, OUTSIDE)
    # The video is drawn over the page, and its picture moves as frames arrive.
    first = colours(display.name, window, INSIDE)
    assert first and sum(not near(p, PAGE) for p in first) > len(INSIDE) // 2, first
    assert wait_until(lambda: colours(display.name, window, INSIDE) not in (None, first), 20,
                      0.1), first

    maps = pathlib.Path("/proc/%d/maps" % app.pid).read_text()
    assert not [d for d in GL_DRIVERS if d in maps], [
        line for line in maps.splitlines() if any(d in line for d in GL_DRIVERS)]
    # Qt's note that no OpenGL context could be made is expected, so not printed.
    assert "OpenGL context" not in app.output(), app.output()
    app.close_window(window)
    assert app.wait_exit(20) == 0, app.output()
