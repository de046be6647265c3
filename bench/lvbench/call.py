"""The call benchmark: a two-peer call inside the page (fake 640×480 camera and microphone,
both peers' audio played to a sound server of the run's own), CPU of all the program's
processes and its sound server's, frames decoded and painted, what reaches the X server, and
PSS during the call; lunvar, chromium --app and the minimal window interleaved per round, as
root and as an ordinary user (sandbox on)."""

import collections
import json
import statistics

from .common import RELEASE_TITLE, USER_ID, mono
from .figures import machine, med, role_table, spread, table
from .processes import cpu_ms_total, family, sandbox_summary, thread_cpu_ns
from .programs import WINDOW_SIZE
from .sound import MARKER

SETTLE_S = 5   # the window starts this long after the first decoded frame
WINDOW_S = 20  # and lasts this long
CAMERA_FPS = 20  # what the engines' fake camera delivers, whatever the page asks


def call_run(runner, prog, user=None, sound=True):
    """One call: starts prog on the call page and measures the window; the run's result."""
    got = {}

    def on_loaded(res, proc, rid, markers):
        counted = res["cpu_markers"]  # the program's and its sound server's
        server = [MARKER.encode() + b"=" + rid.encode()]
        xserver = runner.display.xvfb.pid

        def hook(kind):
            if kind in ("w0", "w1"):
                return (cpu_ms_total(family(proc.pid, counted)), mono(),
                        thread_cpu_ns(proc.pid, counted),
                        cpu_ms_total(family(-1, server)) if res.get("sound") else 0,
                        cpu_ms_total([xserver]),
                        runner.damage.now() if runner.damage else None)
            return None

        runner.server.hooks[rid] = hook
        alive = lambda: proc.poll() is None
        if not wait_first_frame(runner, rid, alive, got):
            return
        end = runner.server.wait_event(rid, "w1", SETTLE_S + WINDOW_S + 30, alive=alive)
        begin = runner.server.find(rid, "w0")
        if not (begin and end and begin.extra and end.extra):
            got["error"] = "the measurement window did not complete"
            return
        a, b = json.loads(begin.body), json.loads(end.body)
        page_s = (b["t"] - a["t"]) / 1000
        wall_s = end.extra[1] - begin.extra[1]
        pct = lambda i: (end.extra[i] - begin.extra[i]) / (wall_s * 1000) * 100
        got.update(
            cpu_pct=pct(0), sound_pct=pct(3) if res.get("sound") else None, x_pct=pct(4),
            audio_kbps=(b["audioBytes"] - a["audioBytes"]) * 8 / page_s / 1000,
            back_kbps=(b["backBytes"] - a["backBytes"]) * 8 / page_s / 1000,
            decoded_fps=(b["decoded"] - a["decoded"]) / page_s,
            painted_fps=(b["painted"] - a["painted"]) / page_s,
            presented_fps=(b["presented"] - a["presented"]) / page_s,
            local_fps=(b["local"] - a["local"]) / page_s,
            sent_fps=(b["sent"] - a["sent"]) / page_s,
            dropped=b["dropped"] - a["dropped"], received=("%dx%d" % (b["width"], b["height"])),
            shown=b.get("shown"), playing=b.get("playing"), window_s=wall_s,
            camera=got["first"].get("camera"), rvfc=got["first"].get("rvfc"))
        # Threads that ended inside the window are missing here; the total above has them.
        got["threads"] = {k: (v - begin.extra[2].get(k, 0)) / (wall_s * 1e7)
                          for k, v in end.extra[2].items()}
        if begin.extra[5] is not None:
            d = end.extra[5].minus(begin.extra[5])
            got.update(paints_ps=d.paints / wall_s, full_ps=d.full / wall_s,
                       rects_ps=d.rects / wall_s, xmb_ps=d.pixels * 4 / wall_s / 1e6)
        if res.get("sound"):
            got["streams"] = "%d out, %d in" % res["sound"].streams()
        window = runner.display.window_of(proc.pid, timeout=5)
        got["window"] = runner.display.size_of(window) if window else None

    res = runner.run(prog, close="sigterm", page="callbench", hold=0, on_loaded=on_loaded,
                     user=user, query="&settle=%d&window=%d" % (SETTLE_S * 1000, WINDOW_S * 1000),
                     sound=sound)
    res.update(got)
    if "procs" in res:
        res["sandbox"] = sandbox_summary(res["procs"])
    return res


def wait_first_frame(runner, rid, alive, got):
    """Waits for the call page's first decoded frame; puts its report (or the error) in got."""
    first = runner.server.wait_event(rid, "firstframe", 60, alive=alive)
    if not first:
        failed = runner.server.find(rid, "failed")
        got["error"] = "no decoded frame: %s" % (failed.body if failed else "no report")
        return False
    got["first"] = json.loads(first.body)
    return True


def call_bench(runner, progs, rounds, users, log, sound=True, earlier=""):
    """progs: lunvar, chromium, minimal; users: None (root) and/or an ordinary user's id.
    Per round every program under every identity, interleaved; with a sound server of each
    run's own unless sound is False. earlier: the section this run replaces, whose figures
    without a sound server are kept. Returns results.md text."""
    results = collections.defaultdict(list)  # (user, name) -> runs
    per_round = []
    for rnd in range(rounds):
        this = {}
        for user in users:
            for p in progs:
                r = call_run(runner, p, user, sound)
                results[(user, p.name)].append(r)
                this[(user, p.name)] = r
                log("call round %d %-8s %-4s CPU %s %% (sound %s, X %s), decoded %s/s, "
                    "presented %s/s, paints %s/s, %s MB/s to X, %s, load %.1f, PSS %s MiB%s" % (
                    rnd + 1, p.name, who(user), f1(r.get("cpu_pct")), f1(r.get("sound_pct")),
                    f1(r.get("x_pct")), f1(r.get("decoded_fps")), f1(r.get("presented_fps")),
                    f1(r.get("paints_ps")), f1(r.get("xmb_ps")), r.get("streams"),
                    r.get("load", 0), f1(r.get("pss_kb") and r["pss_kb"] / 1024),
                    ("  ERROR " + r["error"]) if "error" in r else ""))
        per_round.append(this)
    return report(progs, users, results, per_round, rounds, sound, earlier)


def who(user):
    return "root" if user is None else "user"


def f1(v):
    return "-" if v is None else "%.1f" % v


def report(progs, users, results, per_round, rounds, sound, earlier):
    names = [p.name for p in progs]
    out = ["## Call" + RELEASE_TITLE, "", "Machine: " + machine(), "",
           INTRO % (rounds, WINDOW_S, SETTLE_S), "", SOUND if sound else NO_SOUND, ""]
    for user in users:
        label = "as root (sandbox off)" if user is None else \
            "as an ordinary user (uid %d, sandbox on)" % user
        rows = []
        for name in names:
            rs = results[(user, name)]
            rows.append([name, spread([r.get("cpu_pct") for r in rs], "%.1f"),
                         spread([r.get("decoded_fps") for r in rs], "%.1f"),
                         spread([r.get("painted_fps") for r in rs], "%.1f"),
                         spread([r.get("presented_fps") for r in rs], "%.1f"),
                         spread([r.get("local_fps") for r in rs], "%.1f"),
                         spread([r.get("sent_fps") for r in rs], "%.1f"),
                         spread([r.get("pss_kb") and r["pss_kb"] / 1024 for r in rs], "%.1f"),
                         spread([r.get("unique_kb") and r["unique_kb"] / 1024 for r in rs],
                                "%.1f"),
                         common([r.get("sandbox") for r in rs]),
                         common([r.get("received") for r in rs]),
                         common([r.get("window") for r in rs]),
                         spread([r.get("sound_pct") for r in rs], "%.1f"),
                         spread([r.get("x_pct") for r in rs], "%.1f"),
                         spread([r.get("paints_ps") for r in rs], "%.1f"),
                         spread([r.get("full_ps") for r in rs], "%.1f"),
                         spread([r.get("xmb_ps") for r in rs], "%.1f"),
                         "%s / %s" % (f1(med([r.get("audio_kbps") for r in rs])),
                                      f1(med([r.get("back_kbps") for r in rs]))),
                         common([r.get("streams") for r in rs]),
                         spread([r.get("load") for r in rs], "%.1f")])
        out += ["### Call, %s" % label, "",
                table(["program", "CPU % of one core", "frames decoded/s", "frames painted/s",
                       "presented/s (compositor)", "local preview painted/s",
                       "frames encoded/s (sender)", "PSS MiB", "PSS if alone MiB",
                       "sandboxed processes", "video received", "window",
                       "of it: sound server CPU %", "X server CPU % (not in the total)",
                       "paints/s (X)", "whole-window paints/s", "MB/s to X",
                       "audio kbit/s received (each way)", "streams on the sound server",
                       "load average"], rows), ""]
        rows = []
        pairs = [(names[0], other) for other in names[1:]] + [
            (n, "chromium") for n in names[1:] if n.startswith("lunvar ") and "chromium" in names]
        for one, other in pairs:
            row = ["%s / %s" % (one, other)]
            for key in ("cpu_pct", "decoded_fps", "painted_fps", "presented_fps", "pss_kb",
                        "unique_kb", "paints_ps", "xmb_ps"):
                row.append(spread(ratios(per_round, user, one, other, key), "%.3f"))
            rows.append(row)
        out += ["Ratios %s, per round:" % label, "",
                table(["ratio", "CPU", "frames decoded/s", "frames painted/s", "presented/s",
                       "PSS", "PSS if alone", "paints/s (X)", "MB/s to X"], rows), ""]
    out += ["### Call targets", "", targets(per_round, users, names), ""]
    kept = earlier_without_sound(earlier)
    if sound and kept:
        out += [kept, ""]
    if len(users) == 2:
        rows = []
        for name in names:
            row = ["%s: user / root" % name]
            for key in ("cpu_pct", "decoded_fps", "painted_fps", "presented_fps", "pss_kb",
                        "unique_kb"):
                got = []
                for rd in per_round:
                    x, y = rd.get((users[1], name), {}).get(key), rd.get((None, name), {}).get(key)
                    if x and y:
                        got.append(x / y)
                row.append(spread(got, "%.3f"))
            rows.append(row)
        out += ["### Call: the ordinary user against root", "", "Same program, same round:", "",
                table(["ratio", "CPU", "frames decoded/s", "frames painted/s", "presented/s",
                       "PSS", "PSS if alone"], rows), ""]
    cameras = [r.get("camera") for rs in results.values() for r in rs]
    out += ["Camera as the page got it (width×height@fps, getSettings): %s; "
            "requestVideoFrameCallback available: %s." % (
                common(cameras), common([str(r.get("rvfc")) for rs in results.values()
                                         for r in rs if "rvfc" in r])), ""]
    for user in users:
        out += ["### Where a call's CPU goes, %s" % who(user), "",
                "%% of one core per process role and thread (digits dropped from the name, so "
                "a pool's threads count together), median over the rounds; threads under "
                "%.1f %% left out." % THREAD_FLOOR, "", thread_table(names, results, user), ""]
    for user in users:
        for name in names:
            out += ["### Per-process PSS in a call: %s, %s" % (name, who(user)), "",
                    role_table(results[(user, name)]), ""]
    errors = ["- %s, %s: %s" % (name, who(user), r["error"])
              for (user, name), rs in results.items() for r in rs if "error" in r]
    if errors:
        out += ["### Call errors", ""] + errors + [""]
    return "\n".join(out)


INTRO = """\
A two-peer RTCPeerConnection call inside one page (bench/call.html): the engine's fake camera
(640×480 asked, 30 fps ideal) and microphone, local and remote video shown at 320×240. Each
program once per round and identity (root, then the ordinary user), interleaved, %d rounds.
Window: %d s, starting %d s after the first decoded frame. CPU: user + system of all the
program's processes (/proc/<pid>/stat of the program, its descendants and marked processes,
between the arrivals of the page's window reports), in %% of one core. Frames decoded: getStats
inbound-rtp video framesDecoded; frames painted: requestVideoFrameCallback on the remote
<video> (presented: the callback's presentedFrames, the compositor's count, which includes
frames whose callback was skipped; local preview: the same callbacks on the local <video>);
encoded: the sending peer's outbound-rtp framesEncoded; per second of the page's
clock. PSS: all processes just after the window, the call still running. All three windows
are """ + "%d×%d" % WINDOW_SIZE + """ (lunvar's own size; chromium --window-size, the minimal window's resize); the
"window" column is the X window's size as xwininfo reports it (chromium draws its own title
bar inside it, so its page area is smaller). chromium gets --use-fake-ui-for-media-stream and
--autoplay-policy=no-user-gesture-required, since lunvar and the minimal window grant the
camera and play without a click. Figures: median [min–max] (n); ratios are taken per round."""


SOUND = """\
Sound server: each call has one of its own, started before the program under the program's own
identity: PipeWire with pipewire-pulse and WirePlumber (and a bus for WirePlumber that the
program does not see), a null sink and a null source as the defaults; the programs reach it as
a desktop's do (PULSE_SERVER, the Pulse protocol). Both peers' audio plays to it (the second
peer sends the microphone back). The server's CPU is counted in the program's ("of it: sound
server"), its memory is not. Capture stays the engine's fake microphone (the switch that fakes
the camera fakes it too); the "streams" column says what each program opened on the server.
The X server's CPU (Xvfb, drawing what the program hands it) is shown beside, not in the
total; paints and MB/s to X are counted by the X server's DAMAGE extension on the root window
(a paint: the rectangles drawn within one ms of the server's clock; MB: 4 bytes a pixel)."""

NO_SOUND = """\
No sound server (--no-sound): each engine's audio output takes its fallback path."""


def parse_table(text, header):
    """Rows of the markdown table under `header` in text, as dicts by column name."""
    at = text.find(header + "\n")
    if at < 0:
        return []
    lines = [ln for ln in text[at:].splitlines()[1:] if ln.startswith("|") or not ln.strip()]
    rows, names = [], None
    for ln in lines:
        if not ln.strip():
            if names:
                break
            continue
        cells = [c.strip() for c in ln.strip("|").split("|")]
        if names is None:
            names = cells
        elif not set(ln) <= set("|- "):
            rows.append(dict(zip(names, cells)))
    return rows


def earlier_without_sound(earlier):
    """The figures without a sound server: kept as they were if the section replaced had them,
    or taken from its tables if it was itself a run without one."""
    begin, end = "<!-- no-sound -->", "<!-- /no-sound -->"
    if begin in earlier and end in earlier:
        return earlier[earlier.index(begin):earlier.index(end) + len(end)]
    if not earlier or "Sound server: each call" in earlier:
        return ""
    rows = []
    for label, header in (("root", "### Call, as root (sandbox off)"),
                          ("user", "### Call, as an ordinary user (uid %d, sandbox on)")):
        header = header.replace("%d", str(USER_ID))
        for r in parse_table(earlier, header):
            rows.append([label, r.get("program", "?"), r.get("CPU % of one core", "?"),
                         r.get("frames decoded/s", "?"), r.get("presented/s (compositor)", "?")])
        for r in parse_table(earlier, "Ratios %s, per round:" % header[10:]):
            rows.append([label, r.get("ratio", "?"), r.get("CPU", "?"), "", ""])
    if not rows:
        return ""
    when = earlier.split("Machine: ", 1)[1].split(";")[0] if "Machine: " in earlier else \
        "before the sound server"
    return "\n".join([begin, "### Without a sound server (%s)" % when, "",
                      "The run this section replaced, with no sound server in the namespace "
                      "(each engine's audio output on its fallback path) and the page's audio one "
                      "way only:", "",
                      table(["identity", "program or ratio", "CPU % of one core (ratio)",
                             "frames decoded/s", "presented/s"], rows), end])


def targets(per_round, users, names):
    """lunvar against chromium --app, medians of the per-round ratios, each identity."""
    if "chromium" not in names:
        return "(chromium --app not measured)"
    rows = []
    for user in users:
        def r(key):
            got = ratios(per_round, user, names[0], "chromium", key)
            return statistics.median(got) if got else None

        for label, key, ok in (("CPU ≤ 0.8 × chromium --app", "cpu_pct", lambda v: v <= 0.8),
                               ("frames decoded/s ≥ chromium --app's", "decoded_fps", as_many),
                               ("frames painted/s ≥ chromium --app's", "painted_fps", as_many),
                               ("frames presented/s ≥ chromium --app's", "presented_fps",
                                as_many),
                               ("PSS ≤ 0.5 × chromium --app", "pss_kb", lambda v: v <= 0.5),
                               ("PSS if alone ≤ 0.5 × chromium --app", "unique_kb",
                                lambda v: v <= 0.5)):
            v = r(key)
            rows.append(["%s, %s" % (label, who(user)), "n/a" if v is None else "%.3f" % v,
                         "n/a" if v is None else ("met" if ok(v) else "MISSED")])
    return table(["target (lunvar / chromium --app, median per round)", "measured", ""], rows)


def as_many(ratio):
    """Frame counts are whole frames in the window, and each end of it may cut one off: two
    frames fewer is not a lower rate."""
    return ratio >= 1 - 2 / (CAMERA_FPS * WINDOW_S)


THREAD_FLOOR = 1.0


def thread_table(names, results, user):
    """One column per program: its busiest threads in the window, busiest first."""
    columns = []
    for name in names:
        per = collections.defaultdict(list)
        for r in results[(user, name)]:
            for key, pct in (r.get("threads") or {}).items():
                per[key].append(pct)
        med = {k: statistics.median(v) for k, v in per.items()}
        busy = sorted((k for k in med if med[k] >= THREAD_FLOOR), key=lambda k: -med[k])
        columns.append(["%s %s: %.1f" % (role, thread, med[(role, thread)])
                        for role, thread in busy])
    depth = max((len(c) for c in columns), default=0)
    rows = [[c[i] if i < len(c) else "" for c in columns] for i in range(depth)]
    return table(names, rows)


def common(values):
    values = [v for v in values if v]
    if not values:
        return "-"
    value, n = collections.Counter(values).most_common(1)[0]
    return value if n == len(values) else "%s (%d of %d)" % (value, n, len(values))


def ratios(per_round, user, a, b, key):
    out = []
    for rd in per_round:
        x, y = rd.get((user, a), {}).get(key), rd.get((user, b), {}).get(key)
        if x and y:
            out.append(x / y)
    return out

