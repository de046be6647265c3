"""Copy from script: the program's own page may write the clipboard after the user's click
(navigator.clipboard.writeText); no page may read it from script, and no other origin, framed or
in the main frame, may write it."""

import json
import uuid

import pytest

from features import describe, other_origin
from harness import wait_until
from xclipboard import clipboard_text

ROOM = "/room/clipboard/12345?u=1"
BUTTON, FRAME = (400, 100), (400, 340)  # in the 800x450 window: the page's button, the frame


def click_until(app, server, where, kind):
    """Clicks at `where` in the window, as the user does, until the page reports `kind`."""
    window = app.wait_window()
    assert window, describe(app, server)

    def attempt():
        app.display.run("xdotool", "mousemove", "--window", str(window), str(where[0]),
                        str(where[1]), "click", "1")
        return wait_until(lambda: server.find(kind), 3)
    found = wait_until(attempt, 40, 0)
    assert found, describe(app, server)
    return json.loads(found[0]["value"])


def start(lunvar, server, **params):
    server.rooms["clipboard"] = "clipboard_room.html"
    query = "".join("&%s=%s" % item for item in params.items())
    return lunvar(server.url(ROOM + query))


def test_the_own_page_writes_the_clipboard_after_a_click_and_reads_nothing(lunvar, server):
    text = "invite " + uuid.uuid4().hex
    app = start(lunvar, server, text=text)
    assert server.wait_report("loaded", timeout=60), describe(app, server)
    got = click_until(app, server, BUTTON, "click")
    assert got == {"origin": server.origin, "written": "written", "read": "NotAllowedError"}, got
    assert wait_until(lambda: clipboard_text(app.display.name) == text, 20), \
        clipboard_text(app.display.name)
    # The click's activation has run out: without another gesture the engine refuses.
    later = server.wait_report("later", timeout=60)
    assert later and json.loads(later["value"]) == "NotAllowedError", describe(app, server)
    assert clipboard_text(app.display.name) == text


@pytest.mark.parametrize("where", [
    pytest.param("main", id="another_origin_in_the_main_frame"),
    pytest.param("frame", id="a_frame_of_another_origin_in_the_own_page"),
])
def test_another_origin_cannot_write_the_clipboard_even_after_a_click(lunvar, server, where):
    text = "other " + uuid.uuid4().hex
    other = other_origin(server, "/clipboard_room.html?text=" + text)
    if where == "main":
        app = start(lunvar, server, go=other)
        assert wait_until(lambda: any(r["value"] != server.origin
                                      for r in server.find("loaded")), 60), describe(app, server)
        got = click_until(app, server, BUTTON, "click")
        assert got["origin"] == other_origin(server, "") and got["written"] != "written", got
        assert got["read"] != "read " + text, got
    else:
        app = start(lunvar, server, frame=other_origin(server, "/clipboard_frame.html"))
        assert server.wait_report("frame-loaded", timeout=60), describe(app, server)
        got = click_until(app, server, FRAME, "frame-click")
        assert got != "written", got
        text = "from the frame"
    assert clipboard_text(app.display.name, timeout=5) != text
