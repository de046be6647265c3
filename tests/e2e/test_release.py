"""What differs between the Debian releases we build on: the engine, and Qt's permission API
(Qt 6.8, on Debian 13, asks through QWebEnginePermission; Qt 6.4 through feature requests)."""

import re
import subprocess

import pytest

from harness import Lunvar, Recorder, binary

# The engine each release's Qt WebEngine is built on, as its user agent reports it.
ENGINE_MAJOR = {"bookworm": 102, "trixie": 122}


def codename():
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    return ""


def undefined_symbols():
    """What the program takes from its libraries: tells which Qt API it was built against."""
    return subprocess.run(["nm", "-D", "-C", "--undefined-only", str(binary())],
                          capture_output=True, text=True, check=True).stdout


@pytest.fixture(scope="module")
def answers(display, tmp_path_factory):
    # One run serves every test here: the questions do not depend on each other.
    server = Recorder()
    app = Lunvar(display, tmp_path_factory.mktemp("release") / "app",
                 [server.url("/release_permissions.html")])
    try:
        assert app.wait_window(), app.output()
        got = {kind: server.wait_report(kind, timeout=60)
               for kind in ("media", "geolocation", "notifications", "useragent")}
        yield {kind: r and r["value"] for kind, r in got.items()}, app.output()
    finally:
        app.kill()
        server.shutdown()
        server.server_close()


def test_camera_and_microphone_are_granted(answers):
    got, output = answers
    assert got["media"] == "granted 1 video 1 audio", output


def test_geolocation_and_notifications_are_refused(answers):
    got, output = answers
    assert got["geolocation"] == "denied", output
    assert got["notifications"] == "denied", output


def test_the_engine_version_is_the_releases(answers):
    release = codename()
    if release not in ENGINE_MAJOR:
        pytest.skip("engine version known for Debian 12 and 13 only, not '%s'" % release)
    got, output = answers
    found = re.search(r"Chrome/(\d+)\.", got["useragent"] or "")
    assert found, (got["useragent"], output)
    assert int(found.group(1)) == ENGINE_MAJOR[release], got["useragent"]


def test_on_debian_13_permissions_go_through_qt_6_8s_permission_objects():
    if codename() != "trixie":
        pytest.skip("Debian 13 (Qt 6.8) only: Qt 6.4 has no QWebEnginePermission")
    symbols = undefined_symbols()
    assert "QWebEnginePermission::grant()" in symbols
    assert "setFeaturePermission" not in symbols


def test_on_debian_12_permissions_go_through_qt_6_4s_feature_requests():
    if codename() != "bookworm":
        pytest.skip("Debian 12 (Qt 6.4) only: Qt 6.8 deprecates feature requests")
    assert "QWebEnginePage::setFeaturePermission" in undefined_symbols()
