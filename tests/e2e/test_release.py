"""What differs between the engines we build on: Debian 12's Qt WebEngine 6.4, Debian 13's 6.8
and trixie-backports' 6.10 (on Debian 13's Qt 6.8): the Chromium underneath, and Qt's
permission API (QWebEnginePermission from Qt 6.8 on; Qt 6.4 asks through feature requests)."""

import pathlib
import re
import subprocess

import pytest

from harness import Lunvar, Recorder, binary, qt_webengine

# The Chromium each Qt WebEngine is built on, as its user agent reports it.
ENGINE_MAJOR = {"6.4": 102, "6.8": 122, "6.10": 134}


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


def test_geolocation_is_refused_and_the_programs_page_may_notify(answers, display):
    got, output = answers
    assert got["geolocation"] == "denied", output
    # Where the session has a notification service (the harness's stand-in needs python3-dbus).
    assert got["notifications"] == ("granted" if display.bus.service else "denied"), output


def test_the_engine_version_is_the_installed_qt_webengines(answers):
    engine = qt_webengine()
    if engine not in ENGINE_MAJOR:
        pytest.skip("Chromium version known for Qt WebEngine 6.4, 6.8 and 6.10 only, not '%s'"
                    % engine)
    got, output = answers
    found = re.search(r"Chrome/(\d+)\.", got["useragent"] or "")
    assert found, (got["useragent"], output)
    assert int(found.group(1)) == ENGINE_MAJOR[engine], got["useragent"]


def test_on_debian_13_permissions_go_through_qt_6_8s_permission_objects():
    # The same with 6.10 from trixie-backports: its permission API is 6.8's.
    if codename() != "trixie":
        pytest.skip("Debian 13 (Qt 6.8) only: Qt 6.4 has no QWebEnginePermission")
    symbols = undefined_symbols()
    assert "QWebEnginePermission::grant()" in symbols
    assert "setFeaturePermission" not in symbols


def test_on_debian_12_permissions_go_through_qt_6_4s_feature_requests():
    if codename() != "bookworm":
        pytest.skip("Debian 12 (Qt 6.4) only: Qt 6.8 deprecates feature requests")
    assert "QWebEnginePage::setFeaturePermission" in undefined_symbols()


def test_a_profile_built_in_its_folders_leaves_the_engines_default_folder_alone(lunvar, server):
    # Qt WebEngine 6.9's profile builder: before it, the profile starts in the engine's default
    # folder and writes its preferences there before it is moved beside the program.
    if "QWebEngineProfileBuilder" not in undefined_symbols():
        pytest.skip("built without Qt WebEngine 6.9's profile builder")
    app = lunvar(server.url("/room/12345?u=1"))
    assert server.wait_report("loaded", "function"), app.output()
    app.signal()
    assert app.wait_exit(30) == 0, app.output()
    home = pathlib.Path(app.env["HOME"])
    assert not (home / ".local/share/lunvar").exists(), sorted(home.rglob("*"))
    assert (app.folder / "User Data").is_dir()
