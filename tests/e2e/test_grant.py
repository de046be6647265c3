"""Camera and microphone of the program's own page: granted from the first moment to the page of
argument 1's origin (permissions, device labels, host candidates for a call made before
getUserMedia), nothing opened before the page asks, and nothing ahead for any other origin."""

import json
import os
import re
import signal
import urllib.parse

import pytest

from features import describe, other_origin
from harness import cmdline, wait_until

ROOM = "/room/grant/12345?u=1"
GRANTED = {"camera": "granted", "microphone": "granted"}
PROMPT = {"camera": "prompt", "microphone": "prompt"}


def room(server, **params):
    server.rooms["grant"] = "grant_room.html"
    return server.url(ROOM + "".join("&%s=%s" % (k, urllib.parse.quote(v, safe=""))
                                     for k, v in params.items()))


def reports(server, kind, count=1, timeout=60):
    """The values of the first `count` reports of a kind, decoded; None if fewer came."""
    found = wait_until(lambda: len(server.find(kind)) >= count and server.find(kind), timeout)
    return [json.loads(r["value"]) for r in found[:count]] if found else None


def engine_major(server):
    """The Chromium version the page's user agent names (102: Qt 6.4, 122: Qt 6.8)."""
    agent = reports(server, "agent")
    found = re.search(r"Chrome/(\d+)\.", agent[0] if agent else "")
    return int(found.group(1)) if found else 0


def states(value):
    return {k: value[k] for k in ("camera", "microphone")}


def capture_helpers(app):
    """The engine helpers that host the video capture service: started only to capture or to
    list devices."""
    return [pid for pid in app.helpers() if any(b"video_capture" in a for a in cmdline(pid))]


def closes_with_0(app):
    window = app.wait_window()
    assert window, app.output()
    app.close_window(window)
    assert app.wait_exit(30) == 0, app.output()


@pytest.mark.parametrize("same_origin", [
    pytest.param(True, id="and_its_frame_of_that_origin_too"),
    pytest.param(False, id="but_not_a_frame_of_another_origin"),
])
def test_the_own_page_finds_them_granted_before_it_asks(lunvar, server, same_origin):
    frame = (server.url if same_origin else lambda p: other_origin(server, p))("/grant_frame.html")
    app = lunvar(room(server, frame=frame, settled="1"))
    early = reports(server, "early")
    assert early, describe(app, server)
    major = engine_major(server)
    # Qt 6.10's engine drops the microphone's grant as a frame of the origin is made; the
    # program gives it again once the page has loaded.
    if not (same_origin and major >= 134):
        assert early[0] == dict(GRANTED, origin=server.origin), early
    settled = reports(server, "settled")
    assert settled and settled[0] == dict(GRANTED, origin=server.origin), settled
    framed = reports(server, "frame-early")
    assert framed, describe(app, server)
    if same_origin and major >= 122 and framed[0] != dict(GRANTED, origin=server.origin):
        pytest.skip("Qt 6.4 only: from Qt 6.8 on the engine may answer a frame's permission "
                    "query with 'prompt' whatever its origin's grant")
    assert framed[0] == dict(GRANTED if same_origin else PROMPT,
                             origin=frame[:frame.index("/", len("http://"))]), framed


def test_a_call_made_before_getusermedia_connects_over_loopback_with_host_candidates(
        lunvar, server):
    app = lunvar(room(server, pair="1"))
    pair = reports(server, "pair", timeout=90)
    assert pair, describe(app, server)
    pair = pair[0]
    # Without the grant the engine names the host by an mDNS name that does not resolve here.
    assert pair["candidates"], pair
    assert not [c for c in pair["candidates"] if c.split()[0].endswith(".local")], pair
    assert any(c.endswith(" host") for c in pair["candidates"]), pair
    assert pair["open"] and pair["state"] == "connected", pair


def test_devices_have_their_labels_before_the_first_request(lunvar, server):
    app = lunvar(room(server, labels="1"))
    labels = reports(server, "labels")
    assert labels, describe(app, server)
    kinds = {}
    for entry in labels[0]:
        kind, label = entry.split(":", 1)
        kinds.setdefault(kind, []).append(label)
    assert set(kinds) == {"videoinput", "audioinput"}, labels
    assert all(all(names) for names in kinds.values()), labels


def test_the_camera_is_opened_only_once_the_page_asks(lunvar, server):
    # The page waits for the test's go before it asks.
    server.rooms["grant"] = "grant_room.html"
    app = lunvar(room(server, pair="1", wait="1", ask="1"))
    assert reports(server, "pair", timeout=90), describe(app, server)
    assert wait_until(lambda: server.find("waiting"), 60), describe(app, server)
    # The grant, a call's connections and the page's waiting start no capture.
    assert not wait_until(lambda: capture_helpers(app), 3), [cmdline(p) for p in app.helpers()]
    server.add_page("/grant-go", "go", "text/plain")
    assert reports(server, "asked", timeout=60) == [2], describe(app, server)
    assert capture_helpers(app), [cmdline(p) for p in app.helpers()]
    assert reports(server, "stopped"), describe(app, server)
    closes_with_0(app)


def test_leaving_for_another_origin_and_coming_back_grants_again_but_not_to_the_other(
        lunvar, server):
    back = room(server, n="2")
    away = other_origin(server, "/grant_frame.html?back=" + urllib.parse.quote(back, safe=""))
    app = lunvar(room(server, leave=away))
    early = reports(server, "early", count=2)
    assert early, describe(app, server)
    assert [states(e) for e in early] == [GRANTED, GRANTED], early
    assert states(reports(server, "away-early")[0]) == PROMPT, describe(app, server)
    closes_with_0(app)


def test_a_page_reloaded_after_its_renderer_crashed_finds_them_granted(lunvar, server):
    app = lunvar(room(server))
    assert reports(server, "early"), describe(app, server)
    pids = app.renderers()
    assert pids, describe(app, server)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGSEGV)
        except OSError:
            pass
    early = reports(server, "early", count=2)
    assert early and [states(e) for e in early] == [GRANTED, GRANTED], describe(app, server)
    closes_with_0(app)


def test_a_second_start_finds_them_granted_and_no_grant_another_origin_got_by_asking(
        lunvar, server, tmp_path):
    # The other origin in the main frame asks for the camera and the microphone and gets them,
    # which the engine may keep for the run; the next run on the same profile starts anew.
    folder = tmp_path / "app"
    away = other_origin(server, "/grant_frame.html")
    first = lunvar(room(server, leave=away + "?ask=1"), folder=folder)
    asked = reports(server, "away-asked")
    assert asked and asked[0]["got"] == 2, describe(first, server)
    closes_with_0(first)

    with server.lock:
        server.reports.clear()
    second = lunvar(room(server, leave=away), folder=folder)
    early = reports(server, "early")
    assert early and states(early[0]) == GRANTED, describe(second, server)
    away_early = reports(server, "away-early")
    assert away_early and states(away_early[0]) == PROMPT, (asked, describe(second, server))
    closes_with_0(second)
