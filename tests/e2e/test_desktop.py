"""What the desktop session decides: its proxy setting, and screen sharing in a Wayland session
with an engine that cannot capture there."""

import glob
import pathlib
import shutil
import socket
import subprocess

import pytest

from harness import binary, share_refused, wait_until
from test_locale import CHINESE, ENGLISH, titled
from test_share import answer, click, closes_in_order, describe, start

# Reached only through a proxy: the name resolves nowhere.
ROOM = "http://lunvar.test/room/12345?u=1"
GNOME = {"XDG_CURRENT_DESKTOP": "GNOME", "DESKTOP_SESSION": "gnome", "GSETTINGS_BACKEND": "keyfile"}
NO_PROXY_VARIABLES = {name: "" for name in (
    "http_proxy", "https_proxy", "all_proxy", "no_proxy",
    "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY")}


def libproxy_reads_gnome():
    """Debian 12's libproxy reads GNOME's setting through a plugin; Debian 13's by itself."""
    if glob.glob("/usr/lib/*/libproxy/*/modules/config_gnome3.so"):
        return True
    return any(b"org.gnome.system.proxy" in pathlib.Path(lib).read_bytes()
               for lib in glob.glob("/usr/lib/*/libproxy/libpxbackend*.so"))


def gnome_proxy(home, port):
    """GNOME's proxy setting, mode manual, for http and https: GSettings' keyfile backend in the
    program's own configuration folder."""
    folder = home / ".config" / "glib-2.0" / "settings"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "keyfile").write_text(
        "[system/proxy]\nmode='manual'\n\n"
        "[system/proxy/http]\nhost='127.0.0.1'\nport=%d\n\n"
        "[system/proxy/https]\nhost='127.0.0.1'\nport=%d\n" % (port, port))
    env = dict(GNOME, **NO_PROXY_VARIABLES, XDG_CONFIG_HOME=str(home / ".config"))
    if not shutil.which("gsettings"):
        pytest.skip("no gsettings here (libglib2.0-bin) to check GNOME's setting with")
    mode = subprocess.run(["gsettings", "get", "org.gnome.system.proxy", "mode"],
                          env=env, capture_output=True, text=True)
    if mode.stdout.strip() != "'manual'":
        pytest.skip("GNOME's proxy setting cannot be made here: %s" % (mode.stderr or mode.stdout))
    return env


@pytest.fixture
def gnome(tmp_path):
    if not libproxy_reads_gnome():
        pytest.skip("libproxy here does not read GNOME's setting")
    return lambda port: gnome_proxy(tmp_path / "home", port)


def through(server, address):
    """Whether a request for address reached the server as a proxy's (an absolute address)."""
    return wait_until(lambda: server.requested(address), 30)


def test_the_desktops_proxy_carries_the_pages_requests(lunvar, server, gnome):
    app = lunvar(ROOM, env=gnome(server.server_address[1]))
    assert through(server, ROOM), (server.requests, app.output())
    assert through(server, "http://lunvar.test/lv.js"), server.requests
    app.signal()
    assert app.wait_exit(30) == 0, app.output()


def test_the_environments_proxy_wins_over_the_desktops(lunvar, server, gnome):
    # The desktop's names a port where nothing listens.
    with socket.socket() as unused:
        unused.bind(("127.0.0.1", 0))
        env = gnome(unused.getsockname()[1])
    env["http_proxy"] = server.origin
    app = lunvar(ROOM, env=env)
    assert through(server, ROOM), (server.requests, app.output())
    app.signal()
    assert app.wait_exit(30) == 0, app.output()


def engine_has_capturer():
    """As the program finds out: the engine's library names the desktop portal's screen cast."""
    libs = subprocess.run(["ldd", str(binary())], capture_output=True, text=True).stdout
    path = next(line.split("=>")[1].split()[0] for line in libs.splitlines()
                if "libQt6WebEngineCore.so" in line)
    return b"org.freedesktop.portal.ScreenCast" in pathlib.Path(path).read_bytes()


@pytest.mark.parametrize("env, notice", [
    pytest.param(dict(ENGLISH, XDG_SESSION_TYPE="wayland"), "Screen sharing", id="C.UTF-8"),
    pytest.param(dict(CHINESE, XDG_SESSION_TYPE="wayland"), "屏幕共享", id="zh_CN"),
])
def test_in_a_wayland_session_without_a_capturer_a_share_is_refused_at_once_and_explained(
        lunvar, server, env, notice):
    if engine_has_capturer():
        pytest.skip("this engine can capture through the desktop portal")
    app, window = start(lunvar, server, "video", env=env)
    click(app, window, server)
    assert answer(server, timeout=20) == share_refused(), describe(app, server)
    assert wait_until(lambda: titled(app, notice), 20, 0.1), describe(app, server)
    assert not titled(app, "Share your screen") and not titled(app, "共享您的屏幕")
    # The call goes on: the notice holds nothing up, and the close ends it with the rest.
    closes_in_order(app, server, window)
