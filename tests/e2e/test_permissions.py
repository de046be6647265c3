"""What pages are granted at start without a prompt (camera and microphone, also to a frame of
another origin), and the permission requests that are refused."""

import json
import urllib.parse

import pytest

from harness import closed_in_order
from xwindows import described


def test_camera_and_microphone_are_granted_without_a_prompt_also_to_a_cross_origin_frame(
        lunvar, server):
    port = server.server_address[1]
    other = "http://localhost:%d/startup_media_frame.html" % port
    app = lunvar(server.url("/startup_media.html?frame=" + urllib.parse.quote(other, safe="")))
    assert app.wait_window(), app.output()
    media = server.wait_report("media", timeout=30)
    assert media and json.loads(media["value"]) == {
        "origin": server.origin, "audio": 1, "video": 1}, (media, app.output())
    framed = server.wait_report("frame-media", timeout=30)
    assert framed and json.loads(framed["value"]) == {
        "origin": "http://localhost:%d" % port, "audio": 1, "video": 1}, (framed, app.output())
    # The media flow over a local peer connection and arrive as decoded video.
    assert server.wait_report("rtc", timeout=40), app.output()
    assert len(app.windows()) == 1, described(app.display, app.windows())
    assert closed_in_order(app) == 0, app.output()


@pytest.mark.parametrize("only, tracks", [("audio", (1, 0)), ("video", (0, 1))])
def test_the_camera_or_the_microphone_alone_is_granted_without_a_prompt(lunvar, server, only,
                                                                        tracks):
    app = lunvar(server.url("/startup_media_frame.html?only=" + only))
    assert app.wait_window(), app.output()
    media = server.wait_report("frame-media", timeout=30)
    assert media and json.loads(media["value"]) == {
        "origin": server.origin, "audio": tracks[0], "video": tracks[1]}, (media, app.output())
    assert len(app.windows()) == 1, described(app.display, app.windows())
    assert closed_in_order(app) == 0, app.output()


# Notifications: test_notifications.py.
@pytest.mark.parametrize("ask, answer", [
    ("geolocation", "denied"),
])
def test_other_permission_requests_are_refused(lunvar, server, ask, answer):
    app = lunvar(server.url("/startup_permissions.html?ask=" + ask))
    assert app.wait_window(), app.output()
    got = server.wait_report("answer", timeout=30)
    assert got and got["value"] == answer, (got, app.output())
    assert len(app.windows()) == 1, described(app.display, app.windows())
    assert closed_in_order(app) == 0, app.output()
