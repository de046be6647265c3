"""The measured programs: how each is started, and the builds the benchmark makes."""

import datetime
import os
import re
import shutil
import subprocess
import time

from .common import CHROMIUM, ENGINE_FLAGS, HERE, IS_ROOT, MEDIA_FLAGS, ROOT, harness, log, read


# The engine makes a "locales" folder beside its helper executable, so the minimal window's
# helper runs from a copy in the session's folder; set by the entry module, one for root and
# one the ordinary user owns.
qt_helper_copy = {}
# lunvar's window is 800×450 (res/uSimpleBrowser.ui); the other two get the same size.
WINDOW_SIZE = (800, 450)


class Program:
    """How to start one of the measured programs in a run folder."""

    def __init__(self, name, kind, exe, flags="", env=None):
        self.name, self.kind, self.exe, self.flags = name, kind, exe, flags
        self.env = env or {}

    def prepare(self, rundir, url, media=False, user=None):
        """argv, environment and extra environment markers of a run. With a user id the
        program runs as that user (setpriv), its engine with the sandbox on."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "HOME": str(rundir / "home"), "XDG_RUNTIME_DIR": str(rundir / "xdg"),
               "XDG_CONFIG_HOME": str(rundir / "home/.config"),
               "XDG_CACHE_HOME": str(rundir / "home/.cache"),
               "XDG_DATA_HOME": str(rundir / "home/.local/share")}
        (rundir / "home").mkdir(parents=True)
        (rundir / "xdg").mkdir(mode=0o700)
        env.update(self.env)
        as_root = IS_ROOT and user is None
        markers = []
        flags = ((MEDIA_FLAGS + " ") if media else "") + self.flags
        if self.kind == "lunvar":
            # A fresh copy each run: its profile lives beside the executable.
            (rundir / "app").mkdir()
            exe = rundir / "app" / "lunvar"
            shutil.copy2(self.exe, exe)
            argv = [str(exe), url]
            markers.append(("QTWEBENGINEPROCESS_PATH=%s" % exe).encode())
        elif self.kind == "qt":
            argv = [str(self.exe), url]
            helper = qt_helper_copy.get(user)
            if helper and "QTWEBENGINEPROCESS_PATH" not in env:
                env["QTWEBENGINEPROCESS_PATH"] = str(helper)
            flags = " ".join(ENGINE_FLAGS + (["--no-sandbox"] if as_root else [])) + " " + flags
        else:
            argv = [CHROMIUM, "--app=" + url, "--user-data-dir=" + str(rundir / "profile"),
                    "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync",
                    "--window-size=%d,%d" % WINDOW_SIZE]
            if as_root:
                argv.append("--no-sandbox")
            if media:
                # lunvar and the minimal window grant camera and microphone and play media
                # without a click; chromium's prompt and autoplay rule would stop the call.
                argv += ["--use-fake-ui-for-media-stream",
                         "--autoplay-policy=no-user-gesture-required"]
            argv += flags.split()
            flags = ""
        if flags.strip():
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = flags.strip()
        if user is not None:
            for path in [rundir] + [p for p in rundir.rglob("*")]:
                os.chown(path, user, user)
            argv = harness.as_user(user) + argv
        return argv, env, markers


TRACE_LINE = re.compile(rb"^LUNVAR-TRACE ([0-9.]+) .*lvlat([0-9.]+)", re.M)


def arrival_delays(log_bytes):
    """Page call → arrival in the browser's console handler, ms, one per latency call."""
    return [float(m.group(1)) - float(m.group(2)) for m in TRACE_LINE.finditer(log_bytes)]


def build_traced(tmp):
    """lunvar built from this tree with one trace line added where the page's console messages
    arrive in the browser (wall clock), so that the bridge's one-way latency can be read.
    Returns the executable, or None and why."""
    src = tmp / "traced-src"
    src.mkdir()
    for name in ("CMakeLists.txt", "src", "res", "packaging"):
        (shutil.copytree if (ROOT / name).is_dir() else shutil.copy2)(ROOT / name, src / name)
    target = src / "src/platform/uCEFChromiumPage.cpp"
    code = target.read_text()
    # The line of the browser's console handler that hands the message on (it may carry a
    # condition in front); the trace line goes just before it.
    anchors = re.findall(r"^[^\n]*FConsole\(message\);\n", code, re.M)
    if len(anchors) != 1:
        return None, "the console handler was not found in src/platform/uCEFChromiumPage.cpp"
    anchor = anchors[0]
    code = "#include <cstdio>\n#include <ctime>\n" + code.replace(anchor, (
        "    { timespec ts; clock_gettime(CLOCK_REALTIME, &ts);\n"
        "      fprintf(stderr, \"LUNVAR-TRACE %.3f %s\\n\", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6,\n"
        "              message.right(60).toUtf8().constData()); }\n") + anchor)
    target.write_text(code)
    out = tmp / "traced-build"
    failed = cmake_build(src, out, "RelWithDebInfo", "-DLUNVAR_BUILD_TESTS=OFF")
    if failed:
        return None, "the traced build failed: " + failed[-300:]
    return out / "lunvar", None


def cmake_build(src, out, build_type, *options):
    """Configures and builds src into out; the tool's output if a step failed, else None."""
    cfg = ["cmake", "-S", str(src), "-B", str(out), "-DCMAKE_BUILD_TYPE=" + build_type, *options]
    if shutil.which("ninja"):
        cfg += ["-G", "Ninja"]
    for cmd in (cfg, ["cmake", "--build", str(out)]):
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=1200)
        if r.returncode != 0:
            return r.stdout + r.stderr
    return None


def build_minimal(tmp):
    """Builds bench/minimal into a temporary folder; returns (minimal, probe or None)."""
    out = tmp / "minimal-build"
    failed = cmake_build(HERE / "minimal", out, "Release")
    if failed:
        raise SystemExit("building bench/minimal failed:\n" + failed)
    probe = out / "probe"
    return out / "minimal", probe if probe.exists() else None


def snapshot_binary(exe, tmp, name="build"):
    """One copy of the build for the whole session (others may rebuild it meanwhile); every
    run copies from this one. Waits, bounded, for a build in progress to settle."""
    for _ in range(60):
        a = exe.stat()
        time.sleep(0.5)
        b = exe.stat()
        if (a.st_size, a.st_mtime_ns) == (b.st_size, b.st_mtime_ns) and os.access(exe, os.X_OK) \
                and read(exe)[:4] == b"\x7fELF":
            break
    (tmp / name).mkdir()
    copy = tmp / name / "lunvar"
    shutil.copy2(exe, copy)
    log("lunvar: %s (built %s)" % (exe, datetime.datetime.fromtimestamp(b.st_mtime)
                                   .strftime("%Y-%m-%d %H:%M:%S")))
    return copy

