"""Exploration: engine switches and settings, each against plain lunvar in the same rounds."""

import collections
import json
import os
import pathlib
import shutil
import statistics
import subprocess

from .common import QT_HELPER, log, mono
from .figures import fmt, machine, spread, table
from .processes import footprint_kb, snapshot
from .programs import Program, qt_helper_copy


CANDIDATES = [
    ("lunvar", ""),
    ("+ --single-process", "--single-process"),
    ("+ --enable-low-end-device-mode", "--enable-low-end-device-mode"),
    ("+ --disable-extensions", "--disable-extensions"),
    ("+ --js-flags=--optimize-for-size", "--js-flags=--optimize-for-size"),
    ("+ --num-raster-threads=1", "--num-raster-threads=1"),
    ("+ --disable-features=(unneeded)",
     "--disable-features=BackForwardCache,SpareRendererForSitePerProcess,PrintCompositorLPAC,"
     "MediaRouter,DialMediaRouteProvider,WebBluetooth,Translate,AutofillServerCommunication"),
    # A call starts these two as utility processes; Qt merges these lists with its own.
    ("+ audio and video capture services in the browser",
     "--disable-features=AudioServiceOutOfProcess "
     "--enable-features=RunVideoCaptureServiceInBrowserProcess"),
]


def explore(args, runner, lunvar_exe, minimal_exe, probe_exe):
    progs = [Program(name, "lunvar", lunvar_exe, flags) for name, flags in CANDIDATES]
    if args.candidates is not None or args.also:
        wanted = args.candidates or []
        progs = [p for p in progs if p.name == "lunvar" or any(c in p.name for c in wanted)]
    for path in args.also or []:
        exe = pathlib.Path(path).resolve()
        progs.append(Program("lunvar at " + path, "lunvar", exe))
        progs += [Program("lunvar at %s %s" % (path, p.name), "lunvar", exe, p.flags)
                  for p in list(progs) if p.exe == lunvar_exe and p.flags]
    if args.also:
        progs.append(Program("minimal", "qt", minimal_exe))
        return explore_run(args, runner, progs, lunvar_exe)
    progs.append(Program("minimal", "qt", minimal_exe))
    # The minimal window with lunvar as its helper executable, the way lunvar itself runs them.
    hop = runner.tmp / "hop" / "lunvar"
    hop.parent.mkdir()
    shutil.copy2(lunvar_exe, hop)
    progs.append(Program("minimal + lunvar as its helper", "qt", minimal_exe, env={
        "QTWEBENGINEPROCESS_PATH": str(hop), "LUNVAR_ENGINE_HELPER": str(hop)}))
    if probe_exe:
        progs.append(Program("minimal + disk profile", "qt", probe_exe,
                             env={"PROBE_DISK_PROFILE": "1"}))
        progs.append(Program("minimal + disk profile + script + console", "qt", probe_exe,
                             env={"PROBE_DISK_PROFILE": "1", "PROBE_SCRIPT": "1",
                                  "PROBE_CONSOLE": "1"}))
    return explore_run(args, runner, progs, lunvar_exe)


def explore_run(args, runner, progs, lunvar_exe):
    base = progs[0]
    log("explore: %d programs × %d rounds" % (len(progs), args.rounds))
    results = collections.defaultdict(list)
    rounds = []
    for p in progs:  # warm-up
        runner.run(p)
    for rnd in range(args.rounds):
        this = {}
        for p in progs:
            r = runner.run(p, close="sigterm")
            results[p.name].append(r)
            this[p.name] = r
            log("round %d %-50s start %s ms, PSS %s MiB, close %s ms%s" % (
                rnd + 1, p.name, fmt(r.get("start_ms")), fmt(r.get("pss_kb"), 1 / 1024),
                fmt(r.get("close_ms")), ("  ERROR " + r["error"]) if "error" in r else ""))
        rounds.append(this)

    def ratios(name, key):
        out = []
        for rd in rounds:
            a, b = rd[name].get(key), rd[base.name].get(key)
            if a and b:
                out.append(a / b)
        return out

    rows = []
    for p in progs:
        rs = results[p.name]
        procs = collections.Counter()
        for r in rs[:1]:
            for x in r.get("procs", []):
                procs[x["role"]] += 1
        rows.append([p.name,
                     spread([r.get("start_ms") for r in rs]),
                     spread(ratios(p.name, "start_ms"), "%.3f"),
                     spread([r.get("cpu_ms") for r in rs]),
                     spread(ratios(p.name, "cpu_ms"), "%.3f"),
                     spread([r.get("pss_kb") and r["pss_kb"] / 1024 for r in rs], "%.1f"),
                     spread(ratios(p.name, "pss_kb"), "%.3f"),
                     spread([r.get("unique_kb") and r["unique_kb"] / 1024 for r in rs], "%.1f"),
                     spread(ratios(p.name, "unique_kb"), "%.3f"),
                     spread([r.get("close_ms") for r in rs]),
                     ", ".join("%s×%d" % kv for kv in sorted(procs.items()))])
    title = "lunvar builds" if args.also else "switches and settings"
    out = ["## Exploration: " + title, "", "lunvar: %s" % args.lunvar, "",
           "Machine: " + machine(), "",
           "Each program once per round, interleaved, %d rounds; ratios against plain lunvar in "
           "the same round." % args.rounds, "",
           table(["variant", "start ms", "start / lunvar", "CPU to load ms", "CPU / lunvar",
                  "PSS MiB", "PSS / lunvar",
                  "PSS if alone MiB", "if alone / lunvar", "SIGTERM → exit ms", "processes"],
                 rows), ""]

    log("explore: call check (getUserMedia + local RTCPeerConnection pair) per variant")
    rows = []
    for p in progs:
        if p.kind != "lunvar":
            continue  # the bare windows grant no camera or microphone
        got = {}

        def wait_call(res, proc, rid, markers, got=got):
            ev = runner.server.wait_event(rid, "callcheck", 30, alive=lambda: proc.poll() is None)
            got["result"] = json.loads(ev.body) if ev else {"ok": False, "error": "no report"}
            got["procs"] = snapshot(proc.pid, markers)
            got["unique"] = footprint_kb([x["pid"] for x in got["procs"]])

        r = runner.run(p, close="sigterm", page="call", hold=0, on_loaded=wait_call)
        c = got.get("result", {"ok": False, "error": r.get("error")})
        procs = got.get("procs", [])
        roles = collections.Counter(x["role"] for x in procs)
        rows.append([p.name, "works" if c.get("ok") else "FAILS",
                     "%s; pc %s; remote %s %s; audio bytes %s; storage %s; cookie %s%s" % (
                         c.get("gum"), c.get("pc"), c.get("remoteTracks"),
                         c.get("remoteVideo"), c.get("audioBytes"), c.get("localStorage"),
                         c.get("cookie"), ("; " + c["error"]) if c.get("error") else ""),
                     "%.1f" % (sum(x["pss"] for x in procs) / 1024) if procs else "-",
                     "%.1f" % (got["unique"] / 1024) if got.get("unique") else "-",
                     ", ".join("%s×%d" % kv for kv in sorted(roles.items()))])
        log("call check %-50s %s" % (p.name, rows[-1][1:3]))
    out += ["### Does a call page still work?", "",
            "Page with getUserMedia (fake devices), a local RTCPeerConnection pair carrying "
            "audio and video, the remote video playing without a click, localStorage and a "
            "cookie. Processes and PSS once the call runs.", "",
            table(["variant", "call page", "details", "PSS in call MiB",
                   "PSS if alone in call MiB", "processes in call"],
                  rows), ""]

    out += ["### Starting a helper as lunvar", "", helper_cost(lunvar_exe, runner.tmp), ""]
    return "\n".join(out)


def helper_cost(lunvar_exe, tmp):
    """Every engine helper is lunvar itself: what loading lunvar costs against the engine's own
    helper executable. Without the browser's marker a --type= start returns right after the
    libraries are loaded; QtWebEngineProcess --version loads its own and prints a line."""
    folder = tmp / "helper"
    folder.mkdir()
    exe = folder / "lunvar"
    shutil.copy2(lunvar_exe, exe)
    env = {"PATH": "/usr/bin:/bin", "HOME": str(folder)}

    def timed(argv, env):
        t = mono()
        p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, ru = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        return (mono() - t) * 1000, (ru.ru_utime + ru.ru_stime) * 1000

    runs = {"lunvar": [], "true": [], "qt": []}
    for _ in range(21):
        runs["lunvar"].append(timed([str(exe), "--type=zygote"], env))
        runs["true"].append(timed(["/bin/true"], env))
        runs["qt"].append(timed([str(qt_helper_copy.get(None) or QT_HELPER), "--version"], env))
    shutil.rmtree(folder, ignore_errors=True)
    wall = {k: [w for w, _ in v] for k, v in runs.items()}
    cpu = {k: [c for _, c in v] for k, v in runs.items()}
    rows = [["lunvar --type=zygote, no marker (load, return)", spread(wall["lunvar"], "%.1f"),
             spread(cpu["lunvar"], "%.1f")],
            ["QtWebEngineProcess --version", spread(wall["qt"], "%.1f"),
             spread(cpu["qt"], "%.1f")],
            ["/bin/true", spread(wall["true"], "%.1f"), spread(cpu["true"], "%.1f")],
            ["lunvar − QtWebEngineProcess (median difference)",
             "%.1f" % (statistics.median(wall["lunvar"]) - statistics.median(wall["qt"])),
             "%.1f" % (statistics.median(cpu["lunvar"]) - statistics.median(cpu["qt"]))]]
    return table(["what (21 interleaved runs)", "wall ms", "CPU ms (user+sys)"], rows)

