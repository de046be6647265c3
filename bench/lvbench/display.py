"""Display: the end-to-end tests' Xvfb (-displayfd, open to every local user) with openbox,
for the whole session, plus the window look-ups the benchmark needs."""

import subprocess

from .common import harness


class Display(harness.Display):
    def out(self, *args):
        """A tool's output on this display; empty if it failed or hung."""
        try:
            return self.run(*args).stdout
        except (subprocess.TimeoutExpired, OSError):
            return ""

    def window_of(self, pid, timeout=5):
        """The top-level window whose _NET_WM_PID is pid (wmctrl's id), or None."""
        def look():
            for line in self.out("wmctrl", "-l", "-p").splitlines():
                f = line.split()
                if len(f) >= 3 and f[2] == str(pid):
                    return f[0]
            return None

        return harness.wait_until(look, timeout)

    def size_of(self, window):
        """Inner width × height of a window, from xwininfo; None if unknown."""
        width = height = None
        for line in self.out("xwininfo", "-id", window).splitlines():
            key, _, value = line.strip().partition(":")
            if key == "Width":
                width = value.strip()
            elif key == "Height":
                height = value.strip()
        return "%s×%s" % (width, height) if width and height else None
