"""What the desktop provides, as stand-ins: a session bus of its own with a recording service on
it, and the default browser."""

import importlib.util
import json
import os
import pathlib
import shlex
import subprocess
import sys

from proctools import end_processes, wait_until

HERE = pathlib.Path(__file__).resolve().parent


def default_browser(folder):
    """A stand-in for the desktop's default handler: an `xdg-open` first on PATH that records
    each address it is given, one a line, in folder/opened.txt. Returns the environment for the
    program and a function that reads the record."""
    folder = pathlib.Path(folder)
    bin_dir = folder / "bin"
    bin_dir.mkdir(parents=True, exist_ok=True)
    record = folder / "opened.txt"
    tool = bin_dir / "xdg-open"
    tool.write_text('#!/bin/sh\nprintf \'%%s\\n\' "$*" >> %s\n' % shlex.quote(str(record)))
    tool.chmod(0o755)
    # Qt asks these before xdg-open.
    env = {"PATH": "%s:%s" % (bin_dir, os.environ.get("PATH", "/usr/bin:/bin")),
           "BROWSER": "", "DEFAULT_BROWSER": ""}
    return env, lambda: record.read_text().splitlines() if record.exists() else []


SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """A session bus of its own, as a desktop session has, with a stand-in service on it: the
    script `service` beside this one (None: the bus alone), which owns its name on the bus and
    writes each call it gets to the file `record`, one JSON object a line, "ready" first. The
    stand-ins need python3-dbus and python3-gi; without them too, the bus runs alone."""

    def __init__(self, folder, service="notification_service.py", record="notifications.jsonl"):
        folder.mkdir(mode=0o700, parents=True)
        self.folder = folder
        config = folder / "session.conf"
        config.write_text(SESSION_BUS_CONFIG % (folder / "bus"))
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--config-file=%s" % config, "--nofork", "--print-address"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.service = None
        self.record = folder / record
        self.record.touch()
        try:
            self.address = self.daemon.stdout.readline().strip()
            assert self.address.startswith("unix:"), "no bus: %r" % self.address
            if service and all(importlib.util.find_spec(m) for m in ("dbus", "gi")):
                self.service = subprocess.Popen(
                    [sys.executable, str(HERE / service), self.address, str(self.record)],
                    stderr=subprocess.PIPE)
                if not wait_until(lambda: self.calls("ready"), 20):
                    self.service.kill()
                    raise RuntimeError("the stand-in service %s did not start: %s" % (
                        service, self.service.stderr.read().decode(errors="replace")))
        except BaseException:
            self.stop()
            raise

    def calls(self, kind=None, since=0):
        """What the stand-in service was asked, from entry `since` on (see mark())."""
        entries = [json.loads(line) for line in self.record.read_text().splitlines() if line]
        return [e for e in entries[since:] if kind is None or e["call"] == kind]

    # What the notification tests ask of the display's bus.
    notifications = calls

    def mark(self):
        return len(self.calls())

    def click(self, nid):
        """Clicks a notification of the notification service, as the user does on its bubble."""
        subprocess.run(["dbus-send", "--bus=" + self.address, "--type=method_call",
                        "--dest=org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                        "org.lunvar.Test.Click", "uint32:%d" % nid], check=True, timeout=30)

    def stop(self):
        end_processes(self.service, self.daemon)
