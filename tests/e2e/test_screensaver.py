"""The screen stays awake during a call: from the first camera or microphone grant the program
holds an inhibition of the session's screen saver, and gives it back when it ends."""

import signal

import pytest

from features import QUIT_12345, describe, main_window, quit_calls
from harness import SessionBus, wait_until
from proctools import bus_daemons

ROOM = "/room/%s/12345?u=1"
EXIT_S = 30


@pytest.fixture
def session(tmp_path):
    # The stand-in service runs on these (Debian: python3-dbus, python3-gi).
    pytest.importorskip("dbus")
    pytest.importorskip("gi")
    s = SessionBus(tmp_path / "session", "screensaver_service.py", "calls.jsonl")
    yield s
    s.stop()


@pytest.mark.parametrize("found_by", ["address", "runtime-folder"])
def test_a_media_grant_inhibits_the_screen_saver_once_and_closing_gives_it_back(
        lunvar, server, session, found_by):
    if found_by == "address":
        env = {"DBUS_SESSION_BUS_ADDRESS": session.address}
    else:
        # The bus's usual place: <runtime folder>/bus, with no address given.
        env = {"XDG_RUNTIME_DIR": str(session.folder), "DBUS_SESSION_BUS_ADDRESS": None}
    server.rooms["media"] = "screensaver_media.html"
    app = lunvar(server.url(ROOM % "media"), env=env)
    assert server.wait_report("media", "3", timeout=30), (server.find("media"), app.output())
    inhibit = wait_until(lambda: session.calls("Inhibit"), 20)
    assert inhibit, app.output()
    assert inhibit[0]["args"][0] and inhibit[0]["args"][1], inhibit
    app.close_window(main_window(app))
    assert app.wait_exit(EXIT_S) == 0, describe(app, server, session)
    assert wait_until(lambda: not app.helpers(), 10), "engine helpers left behind"
    # Three grants, one inhibition; the program's own cookie comes back.
    assert wait_until(lambda: session.calls("UnInhibit"), 10), session.calls()
    calls = [c for c in session.calls() if c["call"] in ("Inhibit", "UnInhibit")]
    assert [c["call"] for c in calls] == ["Inhibit", "UnInhibit"], calls
    assert calls[1]["args"] == [calls[0]["cookie"]] and calls[0]["sender"] == calls[1]["sender"]
    assert quit_calls(server) == QUIT_12345


def test_a_page_that_never_asks_for_media_does_not_inhibit_the_screen_saver(
        lunvar, server, session):
    app = lunvar(server.url("/room/12345?u=1"), env={"DBUS_SESSION_BUS_ADDRESS": session.address})
    assert server.wait_report("loaded", "function"), app.output()
    app.close_window(main_window(app))
    assert app.wait_exit(EXIT_S) == 0, describe(app, server, session)
    assert quit_calls(server) == QUIT_12345
    assert [c for c in session.calls() if c["call"] in ("Inhibit", "UnInhibit")] == []


@pytest.mark.parametrize("address", [None, "unix:path=/nonexistent/lunvar-test-bus"],
                         ids=["unset", "stale"])
def test_without_a_session_bus_a_call_runs_and_nothing_is_said_or_started_about_it(
        lunvar, server, display, address):
    env = {"DBUS_SESSION_BUS_ADDRESS": address}
    before = bus_daemons(display)
    server.rooms["media"] = "screensaver_media.html"
    app = lunvar(server.url(ROOM % "media"), env=env)
    assert server.wait_report("media", "3", timeout=30), (server.find("media"), app.output())
    assert bus_daemons(display) <= before, "a bus daemon was started"
    app.signal(signal.SIGTERM)
    assert app.wait_exit(EXIT_S) == 0, describe(app, server)
    assert wait_until(lambda: not app.helpers(), 10), "engine helpers left behind"
    assert bus_daemons(display) <= before, "a bus daemon was started"
    # Chromium 134 (Qt WebEngine 6.10) says once that it finds no system bus, as in a root or
    # a container; every desktop has one, and it is not the session's.
    said = [line for line in app.output().splitlines()
            if ("dbus" in line.lower() or "d-bus" in line.lower())
            and "system_bus_socket" not in line]
    assert said == [], app.output()
    assert quit_calls(server) == QUIT_12345


def test_closeself_after_an_inhibition_ends_the_program_at_once_and_leaves_the_bus(
        lunvar, server, session):
    server.rooms["media"] = "screensaver_media.html"
    app = lunvar(server.url("/room/media/12345?close=12345"),
                 env={"DBUS_SESSION_BUS_ADDRESS": session.address})
    assert server.wait_report("media", "3", timeout=30), (server.find("media"), app.output())
    inhibit = wait_until(lambda: session.calls("Inhibit"), 20)
    assert inhibit, app.output()
    server.add_page("/screensaver_go", "go", "text/plain")
    assert app.wait_exit(EXIT_S) == 0, describe(app, server, session)
    # The bus sees the client go, which ends its inhibition with any real service.
    assert wait_until(lambda: [c for c in session.calls("gone")
                               if c["sender"] == inhibit[0]["sender"]], 10), session.calls()
    assert wait_until(lambda: not app.helpers(), 10), "engine helpers left behind"
    # An end at once runs no quitRTC.
    assert quit_calls(server) == []


# What another site says of itself: that it took camera and microphone (the event by which the
# layer's page-world script reports a page's capture), from a frame in the program's page or
# from the main frame, where the page sent the user.
SAID = """<!doctype html><meta charset="utf-8"><script src="/lv.js"></script><script>
  for (let i = 0; i < 3; i++) dispatchEvent(new Event('lv_media_capture'));
  report('said', location.origin);
</script>"""
ELSEWHERE = "'http://localhost:' + location.port + '/screensaver_said.html'"


@pytest.mark.parametrize("where", ["frame", "main frame"])
def test_another_site_saying_it_captures_does_not_inhibit_the_screen_saver(
        lunvar, server, session, where):
    server.add_page("/screensaver_said.html", SAID)
    if where == "frame":
        go = "const f = document.createElement('iframe'); f.src = %s; " \
             "document.body.appendChild(f);" % ELSEWHERE
    else:
        go = "location.href = %s;" % ELSEWHERE
    server.add_page("/room/said/12345", "<!doctype html><meta charset='utf-8'><body><script>"
                    "%s</script>" % go)
    app = lunvar(server.url("/room/said/12345?u=1"),
                 env={"DBUS_SESSION_BUS_ADDRESS": session.address})
    said = server.wait_report("said", timeout=30)
    assert said and said["value"].startswith("http://localhost:"), (said, app.output())
    app.close_window(main_window(app))
    assert app.wait_exit(EXIT_S) == 0, describe(app, server, session)
    assert [c for c in session.calls() if c["call"] in ("Inhibit", "UnInhibit")] == []
