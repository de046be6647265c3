"""A private X display with a real window manager, and the session bus a desktop session
gives its programs."""

import os
import pathlib
import subprocess

from desktop import SessionBus
from proctools import end_processes, wait_until


class Display:
    """Xvfb with a real window manager (openbox) on a display of its own, and the session bus
    that a desktop session gives its programs."""

    def __init__(self, workdir):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
             "-nolisten", "tcp", "-ac"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.name = ":" + f.readline().strip()
        env = dict(os.environ, DISPLAY=self.name, HOME=str(workdir))
        # openbox now and then exits at start; without it every window-manager close would hang.
        for _ in range(3):
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.xprop("-root") or
                          self.wm.poll() is not None, 30) and self.wm.poll() is None:
                break
        else:
            raise RuntimeError("openbox did not start (exit %s)" % self.wm.poll())
        self.bus = SessionBus(pathlib.Path(workdir) / "session-bus")

    def run(self, *args, check=False):
        env = dict(os.environ, DISPLAY=self.name)
        return subprocess.run(list(args), env=env, capture_output=True, text=True, check=check,
                              timeout=30)

    def xprop(self, *args):
        return self.run("xprop", *args).stdout

    def stop(self):
        self.bus.stop()
        end_processes(self.wm, self.xvfb)
