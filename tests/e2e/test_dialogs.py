"""What a user does besides the call, with real X input: attaching a file through the chooser,
the context menu (editing only), zoom kept per host; and picture-in-picture, which the page is
told it cannot have. The close with a chooser open is in test_hostile.py."""

import json

import pytest

from harness import wait_until
from features import QUIT_12345, assert_ended, describe, main_window, quit_calls

ROOM = "/room/dialogs/12345?u=1"
# How long a menu that must not appear is given to appear.
GRACE_S = 3
PLAIN = (600, 400)  # a spot of the page with nothing on it


def open_page(lunvar, server, folder=None, loads=1):
    """Starts the program on the page and waits for its load, the `loads`th of the test."""
    server.rooms["dialogs"] = "dialogs_page.html"
    app = lunvar(server.url(ROOM), folder=folder)
    window = main_window(app)
    assert wait_until(lambda: len(server.find("loaded")) >= loads, 30), describe(app, server)
    return app, window


def xdo(app, *args):
    app.display.run("xdotool", *args)


def others(app, window):
    return [w for w in app.windows() if w != window]


def click(app, window, x, y, button=1):
    xdo(app, "mousemove", "--window", str(window), str(x), str(y), "click", str(button))


def close_in_order(app, server, window, loads=1):
    """Still on the page it started with; the user's close runs quitRTC once and exits 0."""
    assert len(server.find("loaded")) == loads, describe(app, server)
    app.close_window(window)
    assert_ended(app, server)
    assert quit_calls(server) == QUIT_12345 * loads, describe(app, server)


# ---------------------------------------------------------------------------------------------
# The file chooser


def test_a_file_chosen_in_the_chooser_is_uploaded(lunvar, server, tmp_path):
    # xdotool types text outside its keymap by remapping keys as it goes, and now and then drops
    # a character that way: the name is one it types as it is.
    chosen = tmp_path / "notes for the call.txt"
    chosen.write_text("attached text")
    app, window = open_page(lunvar, server)
    click(app, window, 100, 320)
    chooser = wait_until(lambda: others(app, window), 20)
    assert chooser, describe(app, server)
    # Not modal: the page's window still takes a window manager's close (see test_hostile.py);
    # here the user types the file's path and presses Enter.
    xdo(app, "windowfocus", "--sync", str(chooser[0]))
    xdo(app, "type", "--delay", "20", str(chosen))

    def enter():
        # The first Return may only take the name box's completion, if its list is open.
        xdo(app, "key", "Return")
        return wait_until(lambda: not others(app, window), 2)
    assert wait_until(enter, 20, 0), describe(app, server)
    upload = server.wait_report("upload")
    assert upload and json.loads(upload["value"]) == [[chosen.name, "attached text"]], \
        describe(app, server)
    close_in_order(app, server, window)


# ---------------------------------------------------------------------------------------------
# The context menu


def right_click(app, window, server, target, x, y):
    """Right-clicks until the page has seen the context menu event on `target`."""
    def attempt():
        click(app, window, x, y, 3)
        return wait_until(lambda: server.find("contextmenu", target), 1)
    assert wait_until(attempt, 20, 0), describe(app, server)


def select_field(app, window, server):
    click(app, window, 100, 180)
    xdo(app, "key", "ctrl+a")


def pasted(app, window, server):
    """What Ctrl+V in the page's editable box receives."""
    count = len(server.find("paste"))
    click(app, window, 100, 250)
    xdo(app, "key", "ctrl+v")
    assert wait_until(lambda: len(server.find("paste")) > count, 20), describe(app, server)
    return json.loads(server.find("paste")[-1]["value"])


def link_address(server):
    return {"text": server.url("/elsewhere.html"), "types": ["text/plain"]}


MENU = [
    # The link's menu has one item: Copy link address is first and last.
    pytest.param(None, "link", (100, 40), ["Down"], lambda server: link_address(server), None,
                 id="link: first item copies its address"),
    pytest.param(None, "link", (100, 40), ["Up"], lambda server: link_address(server), None,
                 id="link: last item copies its address"),
    pytest.param(None, "image", (100, 110), ["Down"],
                 lambda server: {"text": "", "types": ["image/png", "text/html"]}, None,
                 id="image: copy image"),
    # A selection in a field: Cut, Copy, Paste, Select all.
    pytest.param(select_field, "field", (100, 180), ["Down"],
                 lambda server: {"text": "hello", "types": ["text/plain"]}, "",
                 id="field: cut"),
    pytest.param(select_field, "field", (100, 180), ["Down", "Down"],
                 lambda server: {"text": "hello", "types": ["text/plain"]}, None,
                 id="field: copy"),
]


@pytest.mark.parametrize("prepare, target, at, keys, clipboard, field", MENU)
def test_the_context_menu_edits_what_is_under_the_pointer(lunvar, server, prepare, target, at,
                                                          keys, clipboard, field):
    app, window = open_page(lunvar, server)
    if prepare:
        prepare(app, window, server)
    right_click(app, window, server, target, *at)
    menu = wait_until(lambda: others(app, window), 20)
    assert menu, describe(app, server)
    xdo(app, "key", *keys, "Return")
    assert wait_until(lambda: not others(app, window), 20), describe(app, server)
    got = pasted(app, window, server)
    assert got == clipboard(server), describe(app, server)
    if field is None:
        assert server.find("field") == []
    else:
        assert [r.get("value", "") for r in server.find("field")][:1] == [field]
    close_in_order(app, server, window)


def test_no_menu_shows_where_nothing_can_be_edited(lunvar, server):
    app, window = open_page(lunvar, server)
    right_click(app, window, server, "page", *PLAIN)
    # Not Back, Forward, Reload, Save page, View page source or Inspect: no menu at all.
    assert wait_until(lambda: others(app, window), GRACE_S) is None, describe(app, server)
    close_in_order(app, server, window)


def test_a_close_with_the_context_menu_open_exits_0(lunvar, server):
    app, window = open_page(lunvar, server)
    right_click(app, window, server, "link", 100, 40)
    assert wait_until(lambda: others(app, window), 20), describe(app, server)
    app.close_window(window)
    assert_ended(app, server)
    assert quit_calls(server) == QUIT_12345, describe(app, server)


# ---------------------------------------------------------------------------------------------
# Zoom


def zoomed(server, percent, timeout=20, since=0):
    """Whether the page's last zoom report, of those from report `since` on, is percent."""
    return wait_until(
        lambda: (server.find("zoom")[since:] or [{}])[-1].get("value") == str(percent), timeout)


ZOOM_STEPS = [
    (["key", "ctrl+plus"], 110),
    (["key", "ctrl+plus"], 125),
    (["key", "ctrl+minus"], 110),
    (["key", "ctrl+0"], 100),
    (["key", "ctrl+minus"], 90),
    (["key", "ctrl+minus"], 80),
    (["key", "ctrl+0"], 100),
    (["keydown", "ctrl", "click", "4", "keyup", "ctrl"], 110),  # the wheel, a notch up
    (["keydown", "ctrl", "click", "4", "keyup", "ctrl"], 125),
    (["keydown", "ctrl", "click", "5", "keyup", "ctrl"], 110),
    (["key", "ctrl+equal"], 125),
    (["key", "ctrl+plus"], 150),
]


def test_zoom_keys_and_the_wheel_step_through_chromiums_levels_kept_for_the_host(
        lunvar, server, tmp_path):
    folder = tmp_path / "Lunvar 应用"
    app, window = open_page(lunvar, server, folder)
    assert zoomed(server, 100), describe(app, server)
    # The window active and the page clicked: the keys go to the page.
    xdo(app, "windowactivate", "--sync", str(window))
    click(app, window, *PLAIN)
    for action, percent in ZOOM_STEPS:
        xdo(app, *action)
        assert zoomed(server, percent), "%s: %s" % (action, describe(app, server))
    close_in_order(app, server, window)
    stored = folder / "User Data" / "Zoom Levels.json"
    assert json.loads(stored.read_text()) == {"127.0.0.1": 1.5}

    # The second start's own reports: the first start's 150 says nothing about it.
    mark = len(server.find("zoom"))
    app, window = open_page(lunvar, server, folder, loads=2)
    assert zoomed(server, 150, since=mark), describe(app, server)

    def reset():
        click(app, window, *PLAIN)
        xdo(app, "key", "ctrl+0")
        return zoomed(server, 100, 2, mark)
    assert wait_until(reset, 20, 0), describe(app, server)
    close_in_order(app, server, window, loads=2)
    assert json.loads(stored.read_text()) == {}


# ---------------------------------------------------------------------------------------------
# Picture-in-picture


def test_the_page_is_told_there_is_no_picture_in_picture(lunvar, server):
    app, window = open_page(lunvar, server)
    pip = server.wait_report("pip")
    assert pip and json.loads(pip["value"]) == {"page": False, "made": False, "other": False}, \
        describe(app, server)
    close_in_order(app, server, window)
