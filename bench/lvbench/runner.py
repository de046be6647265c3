"""One run of one program: start, load, memory, close, cleanup."""

import json
import os
import re
import shutil
import signal
import subprocess
import time

from .common import EXIT_TIMEOUT, LOAD_TIMEOUT, SETTLE, mono, read
from .processes import (cpu_ms_total, cpu_ns, family, footprint_kb, gone, kill_all, snapshot,
                        wait_pidfd)
from .programs import arrival_delays
from .sound import SoundServer


class Runner:
    def __init__(self, tmp, display, server):
        self.tmp, self.display, self.server = tmp, display, server
        self.count = 0
        # Run ids are environment markers too, so they must be this session's own: another
        # benchmark session on the machine counts (and at its end kills) every process whose
        # environment carries one of its run ids.
        self.session = tmp.name.rsplit("-", 1)[-1]
        self.current = None  # (process, known pids, markers) of the run in progress
        self.sound = None  # the sound server of the run in progress
        self.damage = None  # the X server's drawing counter (xdamage), if there is one

    def run(self, prog, close="sigterm", page="room", hold=3.0, on_loaded=None, user=None,
            query="", sound=False):
        """Starts prog on a page (as root, or as the ordinary user `user`), measures start and
        PSS, closes it as asked, cleans up. With sound, a sound server of the run's own runs
        from before the start to after the end (res["sound"]: it; res["cpu_markers"]: the
        markers whose processes count in the run's CPU, the server's among them)."""
        self.count += 1
        rid = "%s-%d" % (self.session, self.count)
        # The name part is cut short: the sound server's socket lives below the run folder,
        # and a Unix socket's path may not exceed 107 bytes.
        rundir = self.tmp / ("run-%s-%s" % (rid, re.sub(r"\W", "_", prog.name)[:16]))
        rundir.mkdir()
        # The key is the last path segment. Digits, as real keys are: lunvar pastes such a key
        # into quitRTC(<key>,true) as it is.
        key = "%d" % (100000 + self.count)
        url = self.server.url("/%s/%s?run=%s%s" % (page, key, rid, query))
        argv, env, markers = prog.prepare(rundir, url, media=page.startswith("call"), user=user)
        env["DISPLAY"] = self.display.name
        env["LUNVAR_BENCH_RUN"] = rid
        markers.append(("LUNVAR_BENCH_RUN=%s" % rid).encode())
        res = {"prog": prog.name, "close": close, "run": rid, "user": user,
               "cpu_markers": list(markers), "load": os.getloadavg()[0]}
        server = None
        if sound:
            server = SoundServer(rundir / "sound", user, rid)
            why = server.start()
            if why:
                res["error"] = "no sound server: " + why
                shutil.rmtree(rundir, ignore_errors=True)
                return res
            env.update(server.client_env())
            res["sound"] = self.sound = server
            res["cpu_markers"].append(server.marker)
        try:
            with open(rundir / "output.log", "wb") as out:
                wall0, t0 = time.time(), mono()
                proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.STDOUT, cwd=rundir)
        except OSError as e:
            res["error"] = "could not start: %s" % e
            if server:
                server.stop()
            shutil.rmtree(rundir, ignore_errors=True)
            return res
        fd = os.pidfd_open(proc.pid)
        known = {proc.pid}
        self.current = (proc, known, markers)
        try:
            load = self.server.wait_event(rid, "load", LOAD_TIMEOUT,
                                          alive=lambda: proc.poll() is None)
            if not load:
                tail = (read(rundir / "output.log") or b"").decode(errors="replace")
                tail = " | ".join(tail.strip().splitlines()[-3:])
                res["error"] = "no load event (exit %s): %s" % (proc.poll(), tail[-300:])
                return res
            res["start_ms"] = (load.at - t0) * 1000
            body = json.loads(load.body)
            res["nav_ms"] = body["origin"] - wall0 * 1000
            res["page_ms"] = body["load"]
            engine = re.search(r"Chrome/([\d.]+)", body.get("ua", ""))
            res["engine"] = engine.group(1) if engine else "?"
            res["report_ms"] = res["start_ms"] - res["nav_ms"] - res["page_ms"]
            res["cpu_ms"] = cpu_ms_total(family(proc.pid, markers))
            if on_loaded:
                on_loaded(res, proc, rid, markers)
            if close == "wm":  # looked up now, so that it is not part of the close
                res["window"] = self.display.window_of(proc.pid, timeout=hold + 15)
            time.sleep(max(0.0, load.at + hold - mono()))
            procs = snapshot(proc.pid, markers)
            known.update(p["pid"] for p in procs)
            res["procs"] = procs
            res["pss_kb"] = sum(p["pss"] for p in procs)
            res["unique_kb"] = footprint_kb([p["pid"] for p in procs])
            self.close(res, proc, fd, rid, close)
            if close == "latency":
                res["latency_ms"] = arrival_delays(read(rundir / "output.log") or b"")
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            os.close(fd)
            res["exit_code"] = proc.returncode
            self.cleanup(res, proc.pid, known, markers)
            if server:
                server.stop()
                res.pop("sound")
                self.sound = None
            self.current = None
            self.server.forget(rid)
            shutil.rmtree(rundir, ignore_errors=True)
            time.sleep(SETTLE)
        return res

    def close(self, res, proc, fd, rid, close):
        if close == "none":
            return
        if close == "closeself":
            pid = proc.pid
            renderer = [p["pid"] for p in res["procs"] if p["role"].startswith("renderer")]

            def hook(kind):
                if kind in ("idle-begin", "idle-end", "calls-begin", "calls-drained"):
                    return cpu_ns(pid), cpu_ns(renderer[0]) if renderer else None
                return None

            self.server.hooks[rid] = hook
            self.server.release(rid, "closeself")
            ended = wait_pidfd(fd, EXIT_TIMEOUT)
            if not ended:
                res["error"] = "closeSelf did not end the program"
                return
            res["exit_at"] = ended[0]
            calling = self.server.find(rid, "calling")
            if calling:
                # The page calls at the wall-clock instant it reported ahead of time.
                res["closeself_ms"] = ended[1] * 1000 - float(calling.body)
            self.bridge(res, rid)
            return
        if close == "latency":
            self.server.release(rid, "latency")
            if not self.server.wait_event(rid, "latency-done", 30,
                                          alive=lambda: proc.poll() is None):
                res["error"] = "the latency calls did not finish"
            proc.send_signal(signal.SIGTERM)
            wait_pidfd(fd, EXIT_TIMEOUT)
            return
        wid = res.get("window")
        self.server.release(rid, "idle")
        time.sleep(0.1)
        t = mono()
        if close == "sigterm":
            proc.send_signal(signal.SIGTERM)
        elif close == "sigkill":
            proc.send_signal(signal.SIGKILL)
        elif close == "wm":
            if not wid:
                res["error"] = "no window found: %r" % self.display.out("wmctrl", "-l", "-p")
                return
            self.display.out("wmctrl", "-i", "-c", wid)
        ended = wait_pidfd(fd, EXIT_TIMEOUT)
        if not ended:
            res["error"] = "%s did not end the program" % close
            return
        res["exit_at"] = ended[0]
        res["close_ms"] = (ended[0] - t) * 1000
        quit = self.server.find(rid, "quitrtc")
        if quit:
            res["quitrtc_ms"] = (quit.at - t) * 1000

    def bridge(self, res, rid):
        ev = {k: self.server.find(rid, k)
              for k in ("idle-begin", "idle-end", "calls-begin", "calls-end", "calls-drained")}
        if not all(ev.values()):
            return
        info = json.loads(ev["calls-end"].body)
        res["call_page_us"] = info["per_ms"] * 1000
        res["sync_rtt_ms"] = info["rtt_ms"]
        n = info["n"]
        for i, name in ((0, "call_browser_us"), (1, "call_renderer_us")):
            a, b = ev["idle-begin"].extra[i], ev["idle-end"].extra[i]
            c, d = ev["calls-begin"].extra[i], ev["calls-drained"].extra[i]
            if None in (a, b, c, d):
                continue
            idle_rate = (b - a) / (ev["idle-end"].at - ev["idle-begin"].at)
            busy = (d - c) - idle_rate * (ev["calls-drained"].at - ev["calls-begin"].at)
            res[name] = busy / n / 1000

    def cleanup(self, res, root, known, markers):
        """Waits (bounded) for the run's other processes to end, then kills what is left."""
        start = res.get("exit_at", mono())
        deadline = mono() + 10
        while mono() < deadline and not all(gone(p) for p in known):
            time.sleep(0.005)
        if all(gone(p) for p in known):
            res["tree_ms"] = (mono() - start) * 1000
        kill_all(family(root, markers) | {p for p in known if not gone(p)})

