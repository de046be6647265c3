"""Notifications: the program's own page may show them, through the session's notification
service; every other origin, every frame of another site and a session without the service get
"denied", so that the page can fall back to its own."""

import pytest

from features import click, describe, ends_in_order, main_window, start
from harness import SessionBus, wait_until
from proctools import bus_daemons

TITLE = "Chat <b>message</b>"
# Escaped for a service that reads markup in the body, as the stand-in does.
BODY = "Wang: hello &amp; &lt;i&gt;bye&lt;/i&gt;"


@pytest.fixture
def bus(display):
    if display.bus.service is None:
        pytest.skip("the stand-in notification service needs python3-dbus and python3-gi")
    return display.bus


def shown(lunvar, server, bus):
    mark = bus.mark()
    app, window = start(lunvar, server, "notify")
    click(app, window, server)
    assert server.wait_report("permission", "granted"), describe(app, server)
    notify = wait_until(lambda: bus.notifications("Notify", mark), 20)
    assert notify, (bus.notifications(since=mark), describe(app, server))
    assert server.wait_report("notification", "show"), describe(app, server)
    n = notify[0]
    assert (n["app_name"], n["app_icon"], n["summary"], n["body"]) == (
        "Lunvar", "lunvar", TITLE, BODY), n
    assert "default" in n["actions"][::2], n
    return app, window, n, mark


def test_a_notification_of_the_page_reaches_the_service_and_its_close_withdraws_it(
        lunvar, server, bus):
    app, window, n, mark = shown(lunvar, server, bus)
    server.add_page("/bridge_go/withdraw", "go")
    assert wait_until(lambda: [c for c in bus.notifications("CloseNotification", mark)
                               if c["id"] == n["id"]], 20), bus.notifications(since=mark)
    app.close_window(window)
    ends_in_order(app, server)


def test_a_click_on_the_notification_raises_the_window_and_reaches_the_page(
        lunvar, server, bus):
    app, window, n, _ = shown(lunvar, server, bus)
    app.display.run("xdotool", "windowminimize", "--sync", str(window))
    hidden = lambda: "_NET_WM_STATE_HIDDEN" in app.display.xprop(
        "-id", str(window), "_NET_WM_STATE")
    assert wait_until(hidden, 20), describe(app, server)
    bus.click(n["id"])
    assert server.wait_report("notification", "click"), describe(app, server)
    assert wait_until(lambda: not hidden(), 20), describe(app, server)
    # The service closed it on the click: the page hears that too.
    assert server.wait_report("notification", "close"), describe(app, server)
    app.close_window(main_window(app))
    ends_in_order(app, server)


def another_origin(server):
    # The address's page sends the main frame to another origin by script, which stays.
    server.rooms["features"] = "features_room.html"
    target = "http://localhost:%d/room/features/12345?do=notify" % server.server_address[1]
    server.add_page("/elsewhere/12345", "<script>location.replace(%r)</script>" % target)
    return server.url("/elsewhere/12345")


@pytest.mark.parametrize("case", ["another origin", "a frame of another site", "no service",
                                  "no session bus"])
def test_denied_and_nothing_shown(lunvar, server, display, tmp_path, case):
    before = bus_daemons(display)
    mark = display.bus.mark()
    env, quits, other_bus = None, None, None
    if case == "no service":
        other_bus = SessionBus(tmp_path / "bus", service=None)
        env = {"DBUS_SESSION_BUS_ADDRESS": other_bus.address}
    elif case == "no session bus":
        env = {"DBUS_SESSION_BUS_ADDRESS": None}
    try:
        if case == "another origin":
            app = lunvar(another_origin(server))
            assert server.wait_report("loaded", timeout=30), describe(app, server)
            window, quits = main_window(app), []
        else:
            app, window = start(lunvar, server, "notify",
                                "&frame=1" if case == "a frame of another site" else "", env)
        if case == "a frame of another site":
            assert server.wait_report("frame-permission", "denied"), describe(app, server)
        else:
            click(app, window, server)
            assert server.wait_report("permission", "denied"), describe(app, server)
        app.close_window(window)
        ends_in_order(app, server, quits)
    finally:
        if other_bus:
            other_bus.stop()
    assert display.bus.notifications("Notify", mark) == []
    assert bus_daemons(display) <= before, "a bus daemon was started"
