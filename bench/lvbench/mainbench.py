"""The main benchmark: start, memory, closing and the bridge, interleaved per round."""

import collections

from .common import RELEASE_TITLE, log
from .processes import sandbox_summary
from .figures import fmt, mark, med, machine, ratio_list, role_table, spread, table


def main_bench(args, runner, progs, traced=None, user=None):
    """With a user id, each round also starts the three programs as that ordinary user (the
    engine's sandbox on), between the two triples that run as root."""
    lunvar, chromium, minimal = progs
    log("warm-up: one unrecorded run of each program")
    for p in progs:
        runner.run(p)
    if user is not None:
        for p in progs:
            runner.run(p, user=user)
    # Per round: two interleaved triples, lunvar closing by closeSelf and by SIGTERM in them
    # (the others close by SIGTERM), then lunvar alone for the window-manager close and for
    # SIGKILL, the teardown floor. All lunvar runs are alike up to their close.
    plan = [[(lunvar, "closeself"), (chromium, "sigterm"), (minimal, "sigterm")],
            [(lunvar, "sigterm"), (chromium, "sigterm"), (minimal, "sigterm")],
            [(lunvar, "wm")], [(lunvar, "sigkill")]]
    if user is not None:
        plan.insert(1, [(p, "sigterm", user) for p in progs])
    if traced:
        plan.append([(traced, "latency")])
    triples, single, latency, user_triples = [], [], [], []
    for rnd in range(args.rounds):
        for group in plan:
            got = []
            for p, mode, *as_user in group:
                r = runner.run(p, close=mode, user=as_user[0] if as_user else None)
                got.append(r)
                log("round %d %-8s %-9s%s start %s ms, PSS %s MiB, close %s ms%s" % (
                    rnd + 1, p.name, mode, " (user)" if as_user else "", fmt(r.get("start_ms")),
                    fmt(r.get("pss_kb"), 1 / 1024), fmt(r.get("close_ms", r.get("closeself_ms"))),
                    ("  ERROR " + r["error"]) if "error" in r else ""))
            if len(got) == 3:
                (user_triples if got[0].get("user") is not None else triples).append(got)
            else:
                (latency if got[0]["close"] == "latency" else single).append(got[0])
    return report_main(args, triples, single, latency, user_triples)


def report_main(args, triples, single, latency, user_triples=()):
    L = [t[0] for t in triples] + single
    C = [t[1] for t in triples]
    M = [t[2] for t in triples]
    names = [("lunvar", L), ("chromium --app", C), ("minimal Qt WebEngine window", M)]
    out = ["## Main benchmark" + RELEASE_TITLE, "", "lunvar: %s%s" % (args.lunvar, (" with " + args.lunvar_flags)
                                                    if args.lunvar_flags else ""), "",
           "Machine: " + machine(), "",
           "Engine, as each reports it (user agent's Chrome/): " + "; ".join(
               "%s %s" % (name, ", ".join(sorted({r.get("engine") for r in rs
                                                   if r.get("engine")})) or "?")
               for name, rs in names), "",
           "Rounds: %d; %d interleaved triples (lunvar, chromium --app, minimal) and %d more "
           "lunvar runs (window-manager close, SIGKILL); each run with a fresh copy or "
           "profile. Figures are median [min–max] (n); ratios are taken within each triple."
           % (args.rounds, len(triples), len(single)), ""]

    rows = []
    for name, rs in names:
        rows.append([name, spread([r.get("start_ms") for r in rs]),
                     spread([r.get("cpu_ms") for r in rs]),
                     spread([r.get("nav_ms") for r in rs]),
                     spread([r.get("page_ms") for r in rs], "%.1f"),
                     spread([r.get("pss_kb") and r["pss_kb"] / 1024 for r in rs], "%.1f"),
                     spread([r.get("unique_kb") and r["unique_kb"] / 1024 for r in rs], "%.1f")])
    out += ["### Start and memory", "",
            table(["program", "spawn → load report (ms)", "CPU used by then (ms)",
                   "spawn → navigation start (ms)",
                   "navigation start → load (ms)", "PSS 3 s after load (MiB)",
                   "PSS if alone (MiB)"], rows), ""]

    ratios = [
        ("lunvar / chromium-app", 0, 1), ("minimal / chromium-app", 2, 1),
        ("lunvar / minimal", 0, 2)]
    rows = []
    for label, i, j in ratios:
        rows.append([label, spread(ratio_list(triples, i, j, "start_ms"), "%.3f"),
                     spread(ratio_list(triples, i, j, "cpu_ms"), "%.3f"),
                     spread(ratio_list(triples, i, j, "pss_kb"), "%.3f"),
                     spread(ratio_list(triples, i, j, "unique_kb"), "%.3f")])
    out += ["### Ratios (per interleaved triple)", "",
            table(["ratio", "start", "CPU to load", "PSS", "PSS if alone"], rows), ""]

    if user_triples:
        out += user_tables(user_triples, triples)
    by = lambda mode: [r for r in L if r["close"] == mode]
    cs, term, wm, kill = by("closeself"), by("sigterm"), by("wm"), by("sigkill")
    rows = [
        ["closeSelf(right key) at an instant set beforehand (page clock) → exit (waitpid)",
         spread([r.get("closeself_ms") for r in cs], "%.1f")],
        ["SIGTERM → exit", spread([r.get("close_ms") for r in term], "%.1f")],
        ["SIGTERM → quitRTC report arrives", spread([r.get("quitrtc_ms") for r in term], "%.1f")],
        ["window-manager close (wmctrl -c) → exit", spread([r.get("close_ms") for r in wm], "%.1f")],
        ["window-manager close → quitRTC report arrives",
         spread([r.get("quitrtc_ms") for r in wm], "%.1f")],
        ["SIGKILL → exit (teardown floor)", spread([r.get("close_ms") for r in kill], "%.1f")],
        ["exit → last helper gone (all lunvar runs)", spread([r.get("tree_ms") for r in L], "%.1f")],
        ["chromium --app: SIGTERM → exit (for comparison)",
         spread([r.get("close_ms") for r in C], "%.1f")],
        ["minimal: SIGTERM → exit (for comparison)",
         spread([r.get("close_ms") for r in M], "%.1f")],
    ]
    out += ["### Closing (lunvar, ms)", "", table(["what", "ms"], rows), ""]

    floor = med([r.get("close_ms") for r in kill])
    upper = med([r.get("closeself_ms") for r in cs])
    delays = [d for r in latency for d in r.get("latency_ms") or []]
    one_way = med(delays)
    estimate = upper - floor if upper is not None and floor is not None else None
    rows = [
        ["wrong-key closeSelf, page side: mean of 10 000 calls (µs/call)",
         spread([r.get("call_page_us") for r in cs], "%.2f")],
        ["wrong-key closeSelf, renderer CPU, all threads (µs/call)",
         spread([r.get("call_renderer_us") for r in cs], "%.2f")],
        ["wrong-key closeSelf, browser CPU to receive, decode, reject (µs/call)",
         spread([r.get("call_browser_us") for r in cs], "%.2f")],
        ["one close request, upper bound: closeSelf → exit (ms)",
         spread([r.get("closeself_ms") for r in cs], "%.2f")],
        ["one close request, estimate: median closeSelf → exit − median SIGKILL → exit (ms)",
         "n/a" if estimate is None else "%.2f" % estimate],
        ["synchronous report round trip, for reference (ms)",
         spread([r.get("sync_rtt_ms") for r in cs], "%.2f")],
        ["one close request, one way: page call → browser's console handler, traced build, "
         "every call of every round (ms)", spread(delays, "%.2f")],
        ["the same, median per traced run (ms)",
         spread([med(r.get("latency_ms") or [None]) for r in latency], "%.2f")],
    ]
    out += ["### Bridge (page → browser-side closeSelf handler)", "",
            table(["what", "value"], rows), ""]

    for name, rs in names:
        out += ["### Per-process PSS: %s (3 s after load)" % name, "", role_table(rs), ""]

    # Targets.
    r_start_min = med(ratio_list(triples, 0, 2, "start_ms"))
    r_pss_min = med(ratio_list(triples, 0, 2, "pss_kb"))
    r_start_chr = med(ratio_list(triples, 0, 1, "start_ms"))
    r_pss_chr = med(ratio_list(triples, 0, 1, "pss_kb"))
    r_fp_min = med(ratio_list(triples, 0, 2, "unique_kb"))
    r_fp_chr = med(ratio_list(triples, 0, 1, "unique_kb"))
    close_term = med([r.get("close_ms") for r in term])
    close_wm = med([r.get("close_ms") for r in wm])
    page_us = med([r.get("call_page_us") for r in cs])
    browser_us = med([r.get("call_browser_us") for r in cs])
    targets = []

    def target(label, value, ok, shown):
        targets.append([label, shown if value is not None else "n/a",
                        mark(value is not None and ok)])

    f3 = lambda v: "%.3f" % v if v is not None else ""
    target("lunvar start ≤ 1.02 × minimal", r_start_min, r_start_min and r_start_min <= 1.02,
           f3(r_start_min))
    target("lunvar PSS ≤ 1.02 × minimal", r_pss_min, r_pss_min and r_pss_min <= 1.02,
           f3(r_pss_min))
    target("lunvar PSS-if-alone ≤ 1.02 × minimal", r_fp_min, r_fp_min and r_fp_min <= 1.02,
           f3(r_fp_min))
    target("lunvar start ≤ 0.6 × chromium --app", r_start_chr, r_start_chr and r_start_chr <= 0.6,
           f3(r_start_chr))
    target("lunvar PSS ≤ 0.7 × chromium --app", r_pss_chr, r_pss_chr and r_pss_chr <= 0.7,
           f3(r_pss_chr))
    target("lunvar PSS-if-alone ≤ 0.7 × chromium --app", r_fp_chr,
           r_fp_chr and r_fp_chr <= 0.7, f3(r_fp_chr))
    if user_triples:  # the sandboxed start, as users run it
        u_min = med(ratio_list(user_triples, 0, 2, "start_ms"))
        u_chr = med(ratio_list(user_triples, 0, 1, "start_ms"))
        target("ordinary user (sandbox on): lunvar start ≤ 0.7 × minimal", u_min,
               u_min and u_min <= 0.7, f3(u_min))
        target("ordinary user (sandbox on): lunvar start ≤ 0.45 × chromium --app", u_chr,
               u_chr and u_chr <= 0.45, f3(u_chr))
    target("closeSelf → gone < 100 ms", upper, upper and upper < 100,
           "%.1f ms" % upper if upper else "")
    target("SIGTERM → gone < 1 s", close_term, close_term and close_term < 1000,
           "%.1f ms" % close_term if close_term else "")
    target("window-manager close → gone < 1 s", close_wm, close_wm and close_wm < 1000,
           "%.1f ms" % close_wm if close_wm else "")
    target("bridge latency < 1 ms (one way, traced build)", one_way,
           one_way is not None and one_way < 1, "%.2f ms" % one_way if one_way is not None
           else "")
    cost = (page_us or 0) + (browser_us or 0)
    target("bridge latency < 1 ms (CPU per message: page + browser)",
           page_us, page_us is not None and cost < 1000, "%.3f ms" % (cost / 1000))
    out += ["### Targets", "", table(["target", "measured (median)", ""], targets), ""]

    errors = [(r["prog"], r["close"], r["error"]) for t in triples for r in t if "error" in r]
    errors += [(r["prog"], r["close"], r["error"]) for r in single + latency if "error" in r]
    errors += [(r["prog"] + " (user)", r["close"], r["error"]) for t in user_triples for r in t
               if "error" in r]
    # lunvar ends with 0 from closeSelf and from either close request.
    errors += [(r["prog"], r["close"], "exit code %s" % r.get("exit_code")) for r in L
               if r["close"] != "sigkill" and "error" not in r and r.get("exit_code") != 0]
    if errors:
        out += ["### Errors", ""] + ["- %s (%s): %s" % e for e in errors] + [""]
    out += [NOTES_MAIN]
    return "\n".join(out)


def user_tables(user_triples, triples):
    """Start and memory as the ordinary user (sandbox on), and the same against root."""
    uid = user_triples[0][0]["user"]
    names = ["lunvar", "chromium --app", "minimal Qt WebEngine window"]
    rows = []
    for i, name in enumerate(names):
        rs = [t[i] for t in user_triples]
        rows.append([name, spread([r.get("start_ms") for r in rs]),
                     spread([r.get("cpu_ms") for r in rs]),
                     spread([r.get("pss_kb") and r["pss_kb"] / 1024 for r in rs], "%.1f"),
                     spread([r.get("unique_kb") and r["unique_kb"] / 1024 for r in rs], "%.1f"),
                     common_value([sandbox_summary(r["procs"]) for r in rs if r.get("procs")]),
                     common_value([roles(r) for r in rs if r.get("procs")])])
    out = ["### Start and memory as an ordinary user (uid %d, the engine's sandbox on)" % uid, "",
           "The same start as above, by setpriv as the ordinary user, one triple per round "
           "between the two that run as root (no --no-sandbox anywhere; lunvar leaves out "
           "--no-sandbox --no-zygote itself). \"sandboxed\" counts the processes with a "
           "seccomp filter or a user namespace of their own.", "",
           table(["program (user)", "spawn → load report (ms)", "CPU used by then (ms)",
                  "PSS 3 s after load (MiB)", "PSS if alone (MiB)", "sandboxed", "processes"],
                 rows), ""]
    rows = []
    for label, i, j in (("lunvar / chromium-app (user)", 0, 1),
                        ("minimal / chromium-app (user)", 2, 1),
                        ("lunvar / minimal (user)", 0, 2)):
        rows.append([label] + [spread(ratio_list(user_triples, i, j, key), "%.3f")
                               for key in ("start_ms", "cpu_ms", "pss_kb", "unique_kb")])
    pairs = list(zip(user_triples, triples))
    for i, name in enumerate(names):
        rows.append(["%s: user / root" % name] + [
            spread([u[i][key] / r[i][key] for u, r in pairs if u[i].get(key) and r[i].get(key)],
                   "%.3f") for key in ("start_ms", "cpu_ms", "pss_kb", "unique_kb")])
    out += ["Ratios as the ordinary user (per triple; user / root: the user's triple against "
            "the root triple before it in the same round):", "",
            table(["ratio", "start", "CPU to load", "PSS", "PSS if alone"], rows), ""]
    return out


def roles(run):
    counts = collections.Counter(p["role"] for p in run["procs"])
    return ", ".join("%s×%d" % kv for kv in sorted(counts.items()))


def common_value(values):
    if not values:
        return "-"
    value, n = collections.Counter(values).most_common(1)[0]
    return value if n == len(values) else "%s (%d of %d)" % (value, n, len(values))


NOTES_MAIN = """\
Notes: start = process spawn (driver's clock) → arrival at the loopback server of the request
the page sends from its load handler; "navigation start" is the page's performance.timeOrigin
against the spawn time (same machine clock). lunvar and the minimal window run with
--disable-gpu --disable-gpu-compositing (lunvar's own switches; the minimal window gets them
through QTWEBENGINE_CHROMIUM_FLAGS); chromium --app runs with its defaults plus
--no-first-run --disable-background-networking --disable-component-update --disable-sync
(and --no-sandbox as root), started through Debian's /usr/bin/chromium wrapper. PSS sums
/proc/<pid>/smaps_rollup over the program's process, its descendants and (lunvar) any process
whose environment names the copy's QTWEBENGINEPROCESS_PATH. Bridge: the page-side figure is
wall time in the page per wrong-key call (binding, encoding, console message handed to the
engine); the browser figure is browser-process CPU (all threads, schedstat) while the 10 000
messages were received, decoded and rejected, minus its idle rate; the upper bound runs from
the instant at which the page calls closeSelf with the right key (set 50 ms ahead and reported
to the server first, then waited for in the page) to waitpid on the same machine clock, and so
includes the engine's console IPC, the handler and the kernel's teardown of the process; the
estimate subtracts the SIGKILL → exit floor measured on the same build. The one-way figure
comes from a build of this tree with one line added to the browser's console handler, which
prints the wall-clock time of each message's arrival: the page sends 50 wrong-key close
requests per run, 40 ms apart, each carrying the page's own time of the call
(performance.timeOrigin + now(), 0.1 ms resolution) as its key; decoding and the key compare
come after the arrival (see the browser CPU per message)."""

