"""Start-up and the window: what opens, where, with which rights, and what stays for next time."""

import json
import os
import pathlib
import re
import shutil
import signal
import ssl
import subprocess
import tempfile
import time
import types
import urllib.parse

import pytest

from harness import NOBODY, Lunvar, Recorder, can_run_as, wait_until

CAPTION = "Lunvar信息音视频V1.0"
CLIENT_SIZE = (800, 450)

# _MOTIF_WM_HINTS: flags, then the function and decoration bits.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 0x1, 0x2
MWM_ALL = 0x1  # in both sets: "everything but the bits given"
MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE = 0x2, 0x4, 0x8
MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 0x10, 0x20
MWM_DECOR_RESIZEH, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x4, 0x20, 0x40


# ---------------------------------------------------------------------------------------------
# Helpers


def geometry(display, window):
    """Client area of a window in root coordinates: x, y, width, height."""
    out = display.run("xwininfo", "-id", str(window)).stdout
    field = lambda name: int(re.search(r"%s:\s+(-?\d+)" % re.escape(name), out).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def screen_size(display):
    out = display.run("xwininfo", "-root").stdout
    return (int(re.search(r"Width:\s+(\d+)", out).group(1)),
            int(re.search(r"Height:\s+(\d+)", out).group(1)))


def cardinals(display, window, prop):
    """The numbers of a CARDINAL-like property, or None when it is not set."""
    # An explicit format, or xprop draws icons as text art.
    out = display.xprop("-id", str(window), "-notype", "-len", "100000000", "-f", prop, "32c",
                        " = $0+", prop)
    if "=" not in out:
        return None
    return [int(v, 0) for v in out.split("=", 1)[1].replace(",", " ").split()]


def frame_extents(display, window):
    """left, right, top, bottom of the window manager's frame (set once the frame is there)."""
    return wait_until(lambda: cardinals(display, window, "_NET_FRAME_EXTENTS"), 10)


def described(display, windows):
    """Windows with their names, for messages."""
    return {w: display.run("xdotool", "getwindowname", str(w)).stdout.strip() for w in windows}


def mwm_allows(bits, flag):
    return bool(bits & flag) != bool(bits & MWM_ALL)


def resize(display, window, width, height, timeout=30):
    """Asks the window manager for a new client size until the window has it."""
    def done():
        if geometry(display, window)[2:] == (width, height):
            return True
        # Asked again: a request can get lost while the window manager is still placing it.
        display.run("xdotool", "windowsize", str(window), str(width), str(height))
        return False

    return wait_until(done, timeout, 1.0)


def closed_in_order(app, timeout=20):
    """Asks for an orderly close with SIGTERM; the exit code, once no engine helper is left."""
    app.signal(signal.SIGTERM)
    code = app.wait_exit(timeout)
    assert wait_until(lambda: not app.helpers(), 10), "engine helpers left behind"
    return code


def watch_windows(app, timeout=30):
    """Every window the process showed until it ended (or the deadline)."""
    seen = set()

    def ended():
        seen.update(app.windows())
        return not app.alive()

    wait_until(ended, timeout, 0.05)
    return seen


# ---------------------------------------------------------------------------------------------
# The window


class WindowWatch:
    """Records, from the root window, every client window the window manager takes in."""

    def __init__(self, display, log):
        self.log = pathlib.Path(log)
        with open(self.log, "w") as out:
            # Line-buffered, so that the log is complete whenever it is read.
            self.proc = subprocess.Popen(
                ["stdbuf", "-oL", "xev", "-root", "-event", "substructure", "-event", "property"],
                env=dict(os.environ, DISPLAY=display.name), stdout=out,
                stderr=subprocess.DEVNULL)

        def ready():
            display.run("xprop", "-root", "-f", "_LUNVAR_TEST_MARK", "8s", "-set",
                        "_LUNVAR_TEST_MARK", "1")
            return "_LUNVAR_TEST_MARK" in self.log.read_text()

        assert wait_until(ready, 10, 0.2), "xev did not start"

    def taken_in(self):
        """Windows put into a frame, in order (not those given back to the root)."""
        found = re.findall(r"ReparentNotify event.*\n\s+event (0x[0-9a-f]+), "
                           r"window (0x[0-9a-f]+), parent (0x[0-9a-f]+)", self.log.read_text())
        return [int(window, 16) for root, window, parent in found if parent != root]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


@pytest.fixture(scope="class")
def shown(display, tmp_path_factory):
    """One start of the program on a room page, shared by the checks of its window."""
    folder = tmp_path_factory.mktemp("window")
    server = Recorder()
    watch = WindowWatch(display, folder / "xev.log")
    app = Lunvar(display, folder / "Lunvar 应用", [server.url("/room/12345?u=1")])
    try:
        assert app.wait_window(), app.output()
        assert server.wait_report("loaded", "function", 30), app.output()
        window = app.wait_window()
        assert frame_extents(display, window), "the window manager did not frame the window"
        yield types.SimpleNamespace(display=display, app=app, window=window, watch=watch)
        assert closed_in_order(app) == 0, app.output()
    finally:
        app.kill()
        watch.stop()
        server.shutdown()
        server.server_close()


class TestTheWindow:
    """Checks of one shown window; the program ends with the class."""

    def test_the_window_is_captioned_with_the_product_name(self, shown):
        name = shown.display.run("xdotool", "getwindowname", str(shown.window)).stdout
        assert name.rstrip("\n") == CAPTION
        net_name = shown.display.xprop("-id", str(shown.window), "-notype", "_NET_WM_NAME")
        assert net_name.split("=", 1)[1].strip() == '"%s"' % CAPTION

    def test_the_window_is_shown_once_not_destroyed_and_made_again(self, shown):
        assert shown.watch.taken_in() == [shown.window]

    def test_the_program_shows_exactly_one_window(self, shown):
        assert shown.app.windows() == [shown.window]

    def test_the_client_area_is_800_by_450(self, shown):
        assert geometry(shown.display, shown.window)[2:] == CLIENT_SIZE

    def test_the_window_is_centred_on_the_screen(self, shown):
        x, y, width, height = geometry(shown.display, shown.window)
        left, right, top, bottom = frame_extents(shown.display, shown.window)
        screen_width, screen_height = screen_size(shown.display)
        # Centring the client area or the framed window are both fine: allow the frame's size.
        assert abs(x + width / 2 - screen_width / 2) <= left + right + 1, (x, width)
        assert abs(y + height / 2 - screen_height / 2) <= top + bottom + 1, (y, height)

    def test_the_window_asks_for_no_maximise_function_or_button(self, shown):
        hints = cardinals(shown.display, shown.window, "_MOTIF_WM_HINTS")
        assert hints, "no _MOTIF_WM_HINTS: the window manager offers maximise"
        flags, functions, decorations = hints[:3]
        assert flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS, hints
        assert not mwm_allows(functions, MWM_FUNC_MAXIMIZE), hints
        assert not mwm_allows(decorations, MWM_DECOR_MAXIMIZE), hints
        # What stays: a sizeable border, minimise, close.
        for bit in (MWM_FUNC_RESIZE, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_CLOSE):
            assert mwm_allows(functions, bit), (hints, bit)
        for bit in (MWM_DECOR_RESIZEH, MWM_DECOR_MINIMIZE):
            assert mwm_allows(decorations, bit), (hints, bit)

    def test_the_window_stays_resizable_minimizable_and_closable(self, shown):
        hints = shown.display.xprop("-id", str(shown.window), "WM_NORMAL_HINTS")
        sizes = dict(re.findall(r"program specified (minimum|maximum) size: (\d+ by \d+)", hints))
        assert "minimum" not in sizes or sizes.get("minimum") != sizes.get("maximum"), hints
        # openbox keeps offering maximise whatever the hints say, so only these are checked here.
        actions = shown.display.xprop("-id", str(shown.window), "_NET_WM_ALLOWED_ACTIONS")
        for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"):
            assert action in actions, actions

    def test_the_window_has_an_icon(self, shown):
        icon = cardinals(shown.display, shown.window, "_NET_WM_ICON")
        assert icon and icon[0] > 0 and icon[1] > 0, "no _NET_WM_ICON"
        width, height = icon[:2]
        pixels = icon[2:2 + width * height]
        assert len(pixels) == width * height
        assert any(p >> 24 for p in pixels), "the icon is fully transparent"


def test_resizing_the_window_resizes_the_page_with_it(lunvar, server, display):
    app = lunvar(server.url("/startup_resize.html"))
    assert app.wait_window(), app.output()
    assert server.wait_report("size", "%dx%d" % CLIENT_SIZE, 30), server.find("size")
    window = app.wait_window()
    for width, height in ((640, 360), (1000, 600)):
        assert resize(display, window, width, height), geometry(display, window)
        assert server.wait_report("size", "%dx%d" % (width, height)), server.find("size")
    assert closed_in_order(app) == 0, app.output()


# ---------------------------------------------------------------------------------------------
# Argument 1


@pytest.mark.parametrize("args, requested, href", [
    (["/room/12345?u=1"], "/room/12345?u=1", "/room/12345?u=1"),
    (["/room/12345?u=1#top"], "/room/12345?u=1", "/room/12345?u=1#top"),
    (["/room/会议室?u=1&name=张三"],
     "/room/%E4%BC%9A%E8%AE%AE%E5%AE%A4?u=1&name=%E5%BC%A0%E4%B8%89",
     "/room/%E4%BC%9A%E8%AE%AE%E5%AE%A4?u=1&name=%E5%BC%A0%E4%B8%89"),
    (["/room/12345?u=1", "/room/other?u=2"], "/room/12345?u=1", "/room/12345?u=1"),
], ids=["plain", "fragment", "non-ascii", "extra-argument"])
def test_the_page_at_argument_1_is_requested_and_loads(lunvar, server, args, requested, href):
    room = urllib.parse.urlsplit(requested).path.split("/")[2]
    server.rooms[room] = "startup_address.html"
    app = lunvar(*[server.url(a) for a in args])
    assert app.wait_window(), app.output()
    assert server.wait_report("address", timeout=30), app.output()
    assert [r["value"] for r in server.find("address")] == [server.url(href)]
    assert server.requested("/room/") == [requested]
    assert closed_in_order(app) == 0, app.output()


def test_without_an_argument_the_window_opens_and_sigterm_ends_the_program(lunvar):
    app = lunvar()
    assert app.wait_window(), app.output()
    # The engine is up once its helpers run; the program must survive its blank start.
    assert wait_until(app.helpers, 30), app.output()
    assert app.alive() and len(app.windows()) == 1, app.output()
    assert closed_in_order(app) == 0, app.output()


# ---------------------------------------------------------------------------------------------
# Permissions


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


# ---------------------------------------------------------------------------------------------
# Certificates


class TlsRecorder(Recorder):
    """The recording server over TLS; it also counts handshakes the client broke off."""

    def __init__(self, certificate, key):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate, key)
        self.refused_handshakes = 0
        super().__init__()

    @property
    def origin(self):
        return "https://127.0.0.1:%d" % self.server_address[1]

    def get_request(self):
        sock, address = super().get_request()
        # The handshake runs in the request's own thread (finish_request), not in the accept loop.
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        try:
            request.settimeout(10)
            request.do_handshake()
            request.settimeout(None)
        except OSError:  # ssl.SSLError included: the client broke the handshake off
            with self.lock:
                self.refused_handshakes += 1
                self.lock.notify_all()
            return
        super().finish_request(request, client_address)


@pytest.fixture
def tls_server(tmp_path):
    key, certificate = tmp_path / "key.pem", tmp_path / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=127.0.0.1", "-days", "1", "-keyout", str(key), "-out", str(certificate)],
                   check=True, capture_output=True, timeout=60)
    s = TlsRecorder(certificate, key)
    yield s
    s.shutdown()
    s.server_close()


@pytest.mark.parametrize("setting, accepted", [
    (None, False),
    ("0", False),
    ("1", True),
    ("true", True),
])
def test_a_self_signed_https_page_loads_only_when_certificate_errors_are_ignored(
        lunvar, tls_server, setting, accepted):
    env = {} if setting is None else {"LUNVAR_IGNORE_CERTIFICATE_ERRORS": setting}
    app = lunvar(tls_server.url("/startup_tls.html"), env=env)
    assert app.wait_window(), app.output()
    if accepted:
        assert tls_server.wait_report("loaded", "https:", 30), app.output()
        # The page and what it loads both came over the untrusted connection.
        assert tls_server.requested("/startup_tls.html") and tls_server.requested("/lv.js")
    else:
        assert wait_until(lambda: tls_server.refused_handshakes, 30), app.output()
        # An accepted certificate leads to a new connection at once; give it ample time.
        time.sleep(5)
        assert tls_server.requests == [], tls_server.requests
    assert closed_in_order(app) == 0, app.output()


# ---------------------------------------------------------------------------------------------
# Starts that are not the browser's


def test_every_engine_helper_runs_this_executable_itself(lunvar, server):
    app = lunvar(server.url("/startup_media.html"))
    assert server.wait_report("media", timeout=30), app.output()
    exes = {}
    for pid in app.helpers():
        try:
            exes[pid] = os.readlink("/proc/%d/exe" % pid)
        except OSError:
            pass
    assert exes, "no engine helpers found"
    assert set(exes.values()) == {os.path.realpath(app.exe)}, exes
    assert closed_in_order(app) == 0, app.output()


# The browser names its own executable for the helpers it starts; a start by hand has no such
# name, or one left over from another copy.
@pytest.mark.parametrize("marker", [None, "other-copy"], ids=["no-marker", "other-copy-marker"])
def test_a_renderer_start_by_hand_opens_no_window_and_exits_0(lunvar, server, tmp_path, marker):
    folder = tmp_path / "Lunvar 应用"
    env = {"LUNVAR_ENGINE_HELPER": str(tmp_path / "other" / "lunvar")} if marker else {}
    app = lunvar("--type=renderer", server.url("/room/12345?u=1"), env=env, folder=folder)
    seen = watch_windows(app)
    assert app.wait_exit(5) == 0, app.output()
    assert not seen
    assert server.requests == []
    assert not app.helpers()


# One long name without spaces: the box cannot wrap it, so a listed path makes the box wide.
LONG_NAME = "engine-files-" + "x" * 80


def _empty_folder(tmp_path):
    path = tmp_path / LONG_NAME
    path.mkdir()
    return str(path)


@pytest.mark.parametrize("variable, value", [
    ("QTWEBENGINE_RESOURCES_PATH", _empty_folder),
    ("QTWEBENGINE_LOCALES_PATH", _empty_folder),
], ids=["resources", "locales"])
@pytest.mark.parametrize("dismiss", ["wmctrl", "return-key"])
def test_missing_engine_files_are_reported_in_an_error_box_and_closing_it_exits_0(
        lunvar, server, display, tmp_path, variable, value, dismiss):
    app = lunvar(server.url("/room/12345?u=1"), env={variable: value(tmp_path)})
    found = wait_until(lambda: app.windows("^Error$") or not app.alive(), 30, 0.1)
    assert found and app.alive(), app.output()
    box = found[0]
    assert app.windows() == [box], described(display, app.windows())
    # The text cannot be read back; a box that lists the long path is at least this wide.
    assert geometry(display, box)[2] > 450, geometry(display, box)
    if dismiss == "wmctrl":
        display.run("wmctrl", "-i", "-c", hex(box))
    else:
        # Through the focus, not sent to the window: a key sent to a window that closes on
        # the press can stay held down on the server and dismiss the next box too.
        display.run("xdotool", "windowfocus", "--sync", str(box))
        display.run("xdotool", "key", "Return")
    assert app.wait_exit(20) == 0, app.output()
    assert not app.windows()
    assert server.requests == [], "the page was opened despite the missing files"
    assert not app.helpers()


# ---------------------------------------------------------------------------------------------
# Profile folders


def test_profile_folders_sit_beside_the_executable_and_persistent_data_survives_a_restart(
        lunvar, server, tmp_path):
    folder = tmp_path / "Lunvar 应用"
    address = server.url("/startup_storage.html")

    first = lunvar(address, folder=folder)
    assert first.wait_window(), first.output()
    assert server.wait_report("stored", "kept=yes session=yes", 30), first.output()
    first.close_window(first.wait_window())
    assert first.wait_exit(20) == 0, first.output()
    assert wait_until(lambda: not first.helpers(), 10)
    assert json.loads(server.find("found")[0]["value"]) == {"cookies": [], "stored": None}
    for name in ("cache", "User Data", "cookies"):
        assert (folder / name).is_dir(), sorted(p.name for p in folder.iterdir())
    # The profile's data does not go to the user's home.
    home = folder.parent / "home"
    assert not [p for p in home.rglob("*") if p.name in ("Cookies", "Local Storage")]

    second = lunvar(address, folder=folder)
    assert second.wait_window(), second.output()
    assert wait_until(lambda: len(server.find("found")) == 2, 30), second.output()
    assert json.loads(server.find("found")[1]["value"]) == {
        "cookies": ["kept=yes"], "stored": "stored value"}
    assert closed_in_order(second) == 0, second.output()


# ---------------------------------------------------------------------------------------------
# The sandbox


@pytest.fixture
def nobody_folder():
    """A folder that the unprivileged user can reach: pytest's own base folder is private."""
    if not can_run_as(NOBODY):
        pytest.skip("needs root, and nobody mapped, to start the program as another user")
    base = pathlib.Path(tempfile.mkdtemp(prefix="lunvar-e2e-"))
    try:
        base.chmod(0o755)
        for name in ("Lunvar 应用", "home"):
            (base / name).mkdir()
            os.chown(base / name, NOBODY, NOBODY)
        (base / "home").chmod(0o700)
        yield base / "Lunvar 应用"
    finally:
        shutil.rmtree(base, ignore_errors=True)


def test_an_ordinary_user_runs_the_engine_sandboxed_with_media_and_closes_cleanly(
        lunvar, server, nobody_folder):
    app = lunvar(server.url("/startup_media.html"), folder=nobody_folder, user=NOBODY)
    assert app.wait_window(), app.output()
    media = server.wait_report("media", timeout=30)
    assert media and json.loads(media["value"])["video"] == 1, (media, app.output())
    assert server.wait_report("rtc", timeout=40), app.output()
    helpers = {}
    for pid in app.helpers():
        proc = pathlib.Path("/proc/%d" % pid)
        try:
            helpers[pid] = ((proc / "cmdline").read_bytes().split(b"\0"),
                            (proc / "status").read_text())
        except OSError:
            pass
    assert helpers, "no engine helpers found"
    # The engine lists its switches in its start-up log.
    assert not re.search(r"^\s*\*\s+no-sandbox\b", app.output(), re.M), app.output()
    assert not [pid for pid, (args, _) in helpers.items() if b"--no-sandbox" in args], helpers
    # The sandbox at work: the zygote's children run in a PID namespace of their own and the
    # renderer under a seccomp filter.
    status = [s for _, s in helpers.values()]
    assert [s for s in status if re.search(r"^NSpid:\s+\d+\s+\d+", s, re.M)], status
    assert [s for s in status if re.search(r"^Seccomp:\s+2$", s, re.M)], status
    # Only the sandboxed zygote: the helpers that run unsandboxed (audio, video capture) are
    # started by the browser itself, and the call above still had its media.
    zygotes = [args for args, _ in helpers.values() if b"--type=zygote" in args]
    assert zygotes and not [a for a in zygotes if b"--no-zygote-sandbox" in a], zygotes
    assert {os.readlink("/proc/%d/exe" % pid) for pid in helpers} == {os.path.realpath(app.exe)}
    assert closed_in_order(app) == 0, app.output()
    assert (nobody_folder / "User Data").is_dir()
