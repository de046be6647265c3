"""A sound server for a call run, as a desktop has one: PipeWire with its Pulse server and
WirePlumber, a null sink as the default output and a null source as the default input. Each
call run gets a fresh one under the program's own identity, with a bus of its own (WirePlumber
needs one; the program never sees it), and its processes carry a marker of their own, so that
their CPU is counted with the program's and their memory is not."""

import os
import shutil
import subprocess

from .common import harness, log

SERVER_CONF = """\
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "bench-sink"
             node.description = "Null output" media.class = Audio/Sink
             audio.position = [ FL FR ] object.linger = true } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "bench-source"
             node.description = "Null input" media.class = Audio/Source/Virtual
             audio.position = [ FL FR ] object.linger = true } }
]
"""
TOOLS = ("pipewire", "wireplumber", "pipewire-pulse", "pactl", "dbus-daemon")
MARKER = "LUNVAR_BENCH_SOUND"


def missing():
    """The tools a sound server needs that are not installed, space-separated, or ''."""
    return " ".join(t for t in TOOLS if not shutil.which(t))


class SoundServer:
    """start() before the program, stop() after it; client_env() goes into the program's."""

    def __init__(self, folder, user, rid):
        self.folder, self.user, self.rid = folder, user, rid
        self.procs = []
        self.runtime = folder / "xdg"
        self.marker = ("%s=%s" % (MARKER, rid)).encode()

    def client_env(self):
        # Where every desktop's client library looks too: $XDG_RUNTIME_DIR/pulse/native.
        return {"PULSE_SERVER": "unix:%s" % (self.runtime / "pulse" / "native")}

    def start(self):
        home = self.folder / "home"
        conf = home / ".config" / "pipewire" / "pipewire.conf.d"
        conf.mkdir(parents=True)
        (conf / "bench.conf").write_text(SERVER_CONF)
        self.runtime.mkdir(mode=0o700)
        bus_conf = self.folder / "bus.conf"
        bus_conf.write_text(harness.SESSION_BUS_CONFIG % (self.runtime / "bus"))
        if self.user is not None:
            for path in [self.folder] + list(self.folder.rglob("*")):
                os.chown(path, self.user, self.user)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
               "XDG_RUNTIME_DIR": str(self.runtime), "XDG_CONFIG_HOME": str(home / ".config"),
               "XDG_STATE_HOME": str(home / ".local/state"),
               "XDG_DATA_HOME": str(home / ".local/share"), MARKER: self.rid,
               "DBUS_SESSION_BUS_ADDRESS": "unix:path=%s" % (self.runtime / "bus")}
        prefix = harness.as_user(self.user) if self.user is not None else []
        log_file = open(self.folder / "server.log", "wb")
        try:
            for argv, ready in ((["dbus-daemon", "--config-file=%s" % bus_conf, "--nofork"],
                                 lambda: (self.runtime / "bus").exists()),
                                (["pipewire"], lambda: (self.runtime / "pipewire-0").exists()),
                                (["wireplumber"], None),
                                (["pipewire-pulse"],
                                 lambda: (self.runtime / "pulse" / "native").exists())):
                self.procs.append(subprocess.Popen(prefix + argv, env=env, stdout=log_file,
                                                   stderr=subprocess.STDOUT,
                                                   stdin=subprocess.DEVNULL, cwd=self.folder))
                if ready and not harness.wait_until(ready, 20, 0.02):
                    return self.fail("%s did not start" % argv[0])
            # The null devices made the defaults, as a desktop's sound settings do (WirePlumber
            # 0.5 would take the sink's monitor as the default source); ready once they are.
            pactl = prefix + ["pactl"]
            env_c = dict(env, **self.client_env())

            def want():
                for kind, name in (("sink", "bench-sink"), ("source", "bench-source")):
                    if self.query(pactl, env_c, "get-default-" + kind) != name:
                        self.query(pactl, env_c, "set-default-" + kind, name)
                        return False
                return True

            if not harness.wait_until(want, 20, 0.1):
                return self.fail("the null sink and source did not become the defaults")
            self.pactl, self.env_c = pactl, env_c
            return None
        finally:
            log_file.close()

    @staticmethod
    def query(pactl, env, *args):
        try:
            r = subprocess.run(pactl + list(args), env=env, capture_output=True, text=True,
                               timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            return ""
        return r.stdout.strip()

    def streams(self):
        """How many playback and capture streams the server has now: (sink inputs, source
        outputs)."""
        return tuple(len(self.query(self.pactl, self.env_c, "list", "short", kind).splitlines())
                     for kind in ("sink-inputs", "source-outputs"))

    def fail(self, why):
        tail = (self.folder / "server.log").read_bytes()[-400:].decode(errors="replace")
        log("sound server: %s: %s" % (why, tail.replace("\n", " | ")))
        self.stop()
        return why

    def stop(self):
        harness.end_processes(*reversed(self.procs))
        self.procs = []
