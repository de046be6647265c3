"""What every part of the benchmark shares: paths, engine switches, small helpers.

The end-to-end tests' harness (tests/e2e/harness.py) is imported from here, so that the
display and the process helpers are the same ones the tests use.
"""

import os
import pathlib
import platform
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent.parent  # bench/
ROOT = HERE.parent
RESULTS = HERE / "results.md"
SOAK_CHART = HERE / "soak.png"
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402  (tests/e2e/harness.py)

# Each Debian release has its own main section; Debian 12's keeps the name it always had.
RELEASE = platform.freedesktop_os_release().get("VERSION_ID", "")


def _engine_package():
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6webenginecore6"],
                              capture_output=True, text=True, timeout=30).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return ""


# Debian 13 with Qt WebEngine from trixie-backports (6.10) has sections of its own.
BACKPORTS = "~bpo" in _engine_package()
RELEASE_SECTION = ("" if RELEASE == "12" else "-debian-" + RELEASE) + \
    ("-backports" if BACKPORTS else "")
RELEASE_TITLE = (", Debian " + RELEASE if RELEASE else "") + \
    (" + backports" if BACKPORTS else "")
IS_ROOT = os.geteuid() == 0
CHROMIUM = "/usr/bin/chromium"
# lunvar passes these itself; the minimal window gets them too, so both render the same way
# (with --no-sandbox as root only: an ordinary user's engine keeps its sandbox).
ENGINE_FLAGS = ["--disable-gpu", "--disable-gpu-compositing"]
# Only for pages that use media: fake camera and microphone, WebRTC over loopback (the
# namespace has no other interface). The same switches the end-to-end tests use.
MEDIA_FLAGS = harness.TEST_FLAGS
# The ordinary user the sandboxed figures run as (the tests' nobody: no account is created),
# each run with folders of its own in the session's temporary folder.
USER_ID = harness.NOBODY

QT_HELPER = "/usr/lib/qt6/libexec/QtWebEngineProcess"
LOAD_TIMEOUT = 60
EXIT_TIMEOUT = 30
SETTLE = 0.3  # pause between runs, so one run's teardown does not overlap the next start


def mono():
    return time.monotonic()


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None
