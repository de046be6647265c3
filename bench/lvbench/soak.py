"""The soak: one lunvar call on the call page for N minutes, PSS of all its processes and CPU
(% of one core over each interval) sampled every 30 s; a table and a chart (bench/soak.png)."""

import json
import statistics
import time

from .common import RELEASE_TITLE, SOAK_CHART, log, mono
from .figures import machine, table
from .call import wait_first_frame
from .processes import (cpu_ms_total, family, footprint_kb, sandbox_summary, snapshot,
                        thread_cpu_ns)

INTERVAL_S = 30
BASE_MIN = 2  # PSS growth is taken from the first sample at or after this minute


def soak(runner, prog, minutes, user, no_write):
    samples = []
    info = {}
    count = int(minutes * 60 // INTERVAL_S)

    def on_loaded(res, proc, rid, markers):
        alive = lambda: proc.poll() is None
        if not wait_first_frame(runner, rid, alive, info):
            return
        t0 = mono()
        last = None
        for i in range(count + 1):
            time.sleep(max(0.0, t0 + i * INTERVAL_S - mono()))
            if not alive():
                info["error"] = "the program ended after %.1f min" % ((mono() - t0) / 60)
                break
            at = mono()
            cpu = cpu_ms_total(family(proc.pid, markers))
            threads = thread_cpu_ns(proc.pid, markers)
            procs = snapshot(proc.pid, markers)
            ev = runner.server.last(rid, "counters")
            c = json.loads(ev.body) if ev else {}
            s = {"min": (at - t0) / 60, "at": at, "cpu_ms": cpu, "c": c, "n": len(procs),
                 "pss": sum(p["pss"] for p in procs) / 1024,
                 "anon": sum(p["anon"] for p in procs) / 1024,
                 "alone": (footprint_kb([p["pid"] for p in procs]) or 0) / 1024,
                 "roles": anon_by_role(procs), "threads": threads,
                 "sandbox": sandbox_summary(procs)}
            if last:
                s["cpu_pct"] = (cpu - last["cpu_ms"]) / ((at - last["at"]) * 1000) * 100
                dt = (c.get("t", 0) - last["c"].get("t", 0)) / 1000
                if dt > 0:
                    s["decoded_fps"] = (c["decoded"] - last["c"]["decoded"]) / dt
                    s["painted_fps"] = (c["painted"] - last["c"]["painted"]) / dt
            samples.append(s)
            last = s
            log("soak %5.1f min: PSS %.1f MiB, CPU %s %%, %d processes" % (
                s["min"], s["pss"], "%.1f" % s["cpu_pct"] if "cpu_pct" in s else "-", s["n"]))

    log("soak: lunvar call for %g min as %s" % (minutes, "root" if user is None else "user"))
    res = runner.run(prog, close="sigterm", page="callbench", hold=0, on_loaded=on_loaded,
                     user=user, query="&window=0&every=5000")
    text = report(samples, minutes, user, info, res)
    if samples and not no_write:
        chart(samples, user)
        log("chart: %s" % SOAK_CHART)
    return text


def report(samples, minutes, user, info, res):
    who = "root (sandbox off)" if user is None else \
        "an ordinary user (uid %d, sandbox on)" % user
    out = ["## Soak", "",
           "One lunvar call on bench/call.html (fake 640×480 camera and microphone, two peers "
           "in the page) for %g min as %s%s, sampled every %d s from the first decoded frame: "
           "PSS of all the program's processes and CPU (user + system of all of them, %% of "
           "one core over the interval before the sample). Chart: bench/soak.png." % (
               minutes, who, RELEASE_TITLE, INTERVAL_S), "",
           "Machine: " + machine(), ""]
    if info.get("error") or res.get("error"):
        out += ["Error: %s" % (info.get("error") or res.get("error")), ""]
    rows = [["%.1f" % s["min"], "%.1f" % s["pss"], "%.1f" % s["anon"],
             "%.1f" % s["alone"] if s["alone"] else "-",
             "%.1f" % s["cpu_pct"] if "cpu_pct" in s else "-",
             "%.1f" % s["decoded_fps"] if "decoded_fps" in s else "-",
             "%.1f" % s["painted_fps"] if "painted_fps" in s else "-",
             str(s["n"]), s["sandbox"]] for s in samples]
    out += [table(["minute", "PSS MiB", "anonymous PSS MiB", "PSS if alone MiB",
                   "CPU % of one core", "frames decoded/s",
                   "frames painted/s", "processes", "sandboxed"], rows), ""]
    out += summary(samples)
    out += growth_by_role(samples)
    out += cpu_by_thread(samples)
    return "\n".join(out)


def cpu_by_thread(samples, rows_max=12):
    """Where the CPU changes over the call: each thread group's CPU (% of one core) over the
    first and the last third of the intervals, the largest changes first."""
    if len(samples) < 4:
        return []
    third = max(1, (len(samples) - 1) // 3)
    spans = [(samples[0], samples[third]), (samples[-1 - third], samples[-1])]

    def pct(a, b, key):
        return (b["threads"].get(key, 0) - a["threads"].get(key, 0)) / (
            (b["at"] - a["at"]) * 1e7)

    keys = set(samples[0]["threads"]) | set(samples[-1]["threads"])
    got = {k: [pct(a, b, k) for a, b in spans] for k in keys}
    busy = sorted((k for k in got if max(got[k]) >= 1.0),
                  key=lambda k: -abs(got[k][1] - got[k][0]))[:rows_max]
    rows = [["%s %s" % k, "%.1f" % got[k][0], "%.1f" % got[k][1],
             "%+.1f" % (got[k][1] - got[k][0])] for k in busy]
    return ["CPU by thread (process role and thread name, digits dropped), % of one core; "
            "a thread that ends in between takes its time with it:", "",
            table(["thread", "minutes %.1f–%.1f" % (spans[0][0]["min"], spans[0][1]["min"]),
                   "minutes %.1f–%.1f" % (spans[1][0]["min"], spans[1][1]["min"]), "change"],
                  rows), ""]


def anon_by_role(procs):
    roles = {}
    for p in procs:
        roles[p["role"]] = roles.get(p["role"], 0) + p["anon"] / 1024
    return roles


def growth_by_role(samples):
    """Where the anonymous memory grows: each process role's anonymous PSS at the base
    minute, a third of the way, and at the end."""
    base = next((s for s in samples if s["min"] >= BASE_MIN - 1e-6), None)
    if not base or base is samples[-1]:
        return []
    later = [s for s in samples if s["min"] >= base["min"]]
    mid = later[len(later) // 3]
    picks = [base, mid, samples[-1]]
    roles = sorted({r for s in picks for r in s["roles"]},
                   key=lambda r: -samples[-1]["roles"].get(r, 0))
    rows = [[r] + ["%.1f" % s["roles"][r] if r in s["roles"] else "-" for s in picks] +
            ["%+.1f" % (samples[-1]["roles"].get(r, 0) - base["roles"].get(r, 0))]
            for r in roles]
    return ["Anonymous PSS by process, MiB:", "",
            table(["process"] + ["minute %.1f" % s["min"] for s in picks] + ["change"], rows),
            ""]


def summary(samples):
    base = next((s for s in samples if s["min"] >= BASE_MIN - 1e-6), None)
    out = []
    if base and base is not samples[-1]:
        last = samples[-1]
        for key, label in (("pss", "PSS"), ("anon", "anonymous PSS"), ("alone", "PSS if alone")):
            if not base[key]:
                continue
            growth = (last[key] - base[key]) / base[key] * 100
            peak = max(s[key] for s in samples if s["min"] >= base["min"])
            out.append("- %s growth after the first %d minutes: %.1f MiB at %.1f min → %.1f MiB "
                       "at %.1f min: %+.1f %% (highest %.1f MiB)." % (
                           label, BASE_MIN, base[key], base["min"], last[key], last["min"],
                           growth, peak))
        out.append("  PSS shares each page among all processes that map it, so it moves when "
                   "other programs on the machine map the same engine library; the anonymous "
                   "part and \"PSS if alone\" (each physical page once, from pagemap) do not.")
    else:
        out.append("- PSS growth after the first %d minutes: not enough samples." % BASE_MIN)
    cpu = [(s["min"], s["cpu_pct"]) for s in samples if "cpu_pct" in s]
    if len(cpu) >= 3:
        third = max(1, len(cpu) // 3)
        first = statistics.mean(v for _, v in cpu[:third])
        end = statistics.mean(v for _, v in cpu[-third:])
        slope = statistics.linear_regression([m for m, _ in cpu], [v for _, v in cpu]).slope
        mean = statistics.mean(v for _, v in cpu)
        flat = abs(end - first) <= 0.15 * mean
        out.append("- CPU: mean %.1f %% of one core; first third %.1f %%, last third %.1f %% "
                   "(%+.1f %%); slope %+.3f points per minute: %s (flat = the thirds' means "
                   "within 15 %% of the mean; the machine is shared, so single intervals "
                   "jump)." % (mean, first, end, (end - first) / first * 100 if first else 0,
                               slope, "flat" if flat else "NOT flat"))
    else:
        out.append("- CPU: not enough intervals.")
    return out + [""]


def chart(samples, user):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(8, 5.5))
    x = [s["min"] for s in samples]
    top.plot(x, [s["pss"] for s in samples], marker="o", ms=3, label="PSS")
    if all(s["alone"] for s in samples):
        top.plot(x, [s["alone"] for s in samples], marker="o", ms=3, label="PSS if alone")
    top.plot(x, [s["anon"] for s in samples], marker="o", ms=3, label="anonymous PSS")
    top.set_ylabel("all processes (MiB)")
    top.set_ylim(bottom=0)
    top.legend(loc="lower right", fontsize="small")
    top.set_title("lunvar in a call (%s): memory and CPU" %
                  ("root" if user is None else "ordinary user, sandbox on"))
    top.grid(alpha=0.3)
    cpu = [s for s in samples if "cpu_pct" in s]
    bottom.plot([s["min"] for s in cpu], [s["cpu_pct"] for s in cpu], marker="o", ms=3,
                color="tab:red")
    bottom.set_ylabel("CPU (% of one core)")
    bottom.set_xlabel("minutes since the first decoded frame")
    bottom.set_ylim(bottom=0)
    bottom.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(SOAK_CHART, dpi=100)
    plt.close(fig)
