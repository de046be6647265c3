"""The user's language end to end (the page, the server, the program's own texts), and a start
that prints nothing."""

import json
import os

import pytest

from harness import NOBODY, cmdline, share_refused, wait_until
from test_faults import nobody_base, nobody_env  # noqa: F401 (a fixture)
from test_share import answer, click, closes_in_order, describe, start

# Only the variable a row names decides; the others are unset (empty counts as unset).
UNSET = {"LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": "", "LANG": ""}

CHINESE = dict(UNSET, LANG="zh_CN.UTF-8")
ENGLISH = dict(UNSET, LANG="C.UTF-8")


def titled(app, title):
    """The process's visible windows captioned exactly so (xdotool's own name search does not
    match text beyond Latin-1)."""
    return [w for w in app.windows() if app.display.run(
        "xdotool", "getwindowname", str(w)).stdout.rstrip("\n") == title]


def language_of(lunvar, server, env):
    server.rooms["locale"] = "locale_room.html"
    app = lunvar(server.url("/room/locale/12345?u=1"), env=env)
    found = server.wait_report("language", timeout=40)
    assert found, app.output()
    return app, json.loads(found["value"])


@pytest.mark.parametrize("env, tag, header", [
    pytest.param(CHINESE, "zh-CN", "zh-CN,zh;q=0.9", id="LANG=zh_CN.UTF-8"),
    pytest.param(ENGLISH, "en-US", "en-US,en;q=0.9", id="LANG=C.UTF-8"),
    pytest.param(dict(UNSET, LANG="en_US.UTF-8"), "en-US", "en-US,en;q=0.9", id="LANG=en_US"),
    pytest.param(dict(UNSET, LC_ALL="zh_CN.UTF-8", LANG="en_US.UTF-8"), "zh-CN",
                 "zh-CN,zh;q=0.9", id="LC_ALL before LANG"),
    pytest.param(dict(UNSET, LANGUAGE="zh_CN:en_US", LANG="C.UTF-8"), "zh-CN",
                 "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7", id="LANGUAGE first"),
])
def test_the_page_and_the_server_get_the_users_language(lunvar, server, env, tag, header):
    app, seen = language_of(lunvar, server, env)
    assert seen["language"] == tag, (seen, app.output())
    assert seen["languages"][0] == tag, seen
    assert seen["header"] == header, seen
    # The engine's own locale follows too.
    assert seen["intl"] == tag, seen


@pytest.mark.parametrize("env, caption", [
    pytest.param(CHINESE, "共享您的屏幕", id="zh_CN"),
    pytest.param(ENGLISH, "Share your screen", id="C.UTF-8"),
])
def test_the_share_dialog_speaks_the_users_language(lunvar, server, env, caption):
    app, window = start(lunvar, server, "video", env=env)
    click(app, window, server)
    box = wait_until(lambda: titled(app, caption), 20, 0.1)
    assert box, describe(app, server)
    # Refused through the window manager's close, which a refusal always is.
    app.close_window(box[0])
    assert answer(server) == share_refused(), describe(app, server)
    closes_in_order(app, server, window)


def quiet_run(app, server, switches):
    assert server.wait_report("loaded", "function", timeout=40), app.output()
    window = app.wait_window()
    assert window, app.output()
    # The engine's helpers get its logging switches from the browser.
    helpers = [cmdline(pid) for pid in app.helpers()]
    assert helpers and all(set(switches) <= set(args) for args in helpers if args), helpers
    app.close_window(window)
    assert app.wait_exit(30) == 0, app.output()
    assert wait_until(lambda: not app.helpers(), 20), "helpers left: %s" % app.helpers()
    return app.output()


QUIET = [b"--log-level=3"]


@pytest.mark.parametrize("env", [pytest.param(CHINESE, id="zh_CN"),
                                 pytest.param(ENGLISH, id="C.UTF-8")])
def test_a_start_and_an_orderly_close_print_nothing(lunvar, server, env):
    app = lunvar(server.url("/room/12345?u=1"), env=env)
    assert quiet_run(app, server, QUIET) == ""


def test_a_sandboxed_start_and_close_print_nothing(lunvar, server, nobody_base):  # noqa: F811
    folder = nobody_base / "Lunvar 应用"
    folder.mkdir()
    os.chown(folder, NOBODY, NOBODY)
    app = lunvar(server.url("/room/12345?u=1"), folder=folder, user=NOBODY,
                 env=dict(ENGLISH, **nobody_env(nobody_base)))
    assert quiet_run(app, server, QUIET) == ""


def test_lunvar_debug_turns_the_engines_and_qts_logging_on(lunvar, server):
    app = lunvar(server.url("/room/12345?u=1"), env=dict(ENGLISH, LUNVAR_DEBUG="1"))
    output = quiet_run(app, server, [b"--log-level=0"])
    # Qt WebEngine's report of its context and of where it found its files.
    assert "qt.webenginecontext" in output and "qt.webengine.libraryinfo" in output, output
