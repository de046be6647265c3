"""Figures and tables, and the sections of bench/results.md."""

import collections
import datetime
import os
import platform
import re
import statistics
import subprocess

from .common import CHROMIUM, IS_ROOT, RESULTS, read


def spread(values, fmt="%.0f"):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    med = statistics.median(values)
    return "%s [%s–%s] (n=%d)" % (fmt % med, fmt % min(values), fmt % max(values), len(values))


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def table(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    return "\n".join([line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"] +
                     [line(r) for r in rows])


def machine():
    model = "?"
    for line in (read("/proc/cpuinfo") or b"").decode().splitlines():
        if line.startswith("model name"):
            model = line.split(":", 1)[1].strip()
            break
    mem = (read("/proc/meminfo") or b"").decode().split("\n")[0].split()[1]
    chromium = subprocess.run([CHROMIUM, "--version"], capture_output=True, text=True,
                              env={"PATH": "/usr/bin:/bin"}).stdout.strip()
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6webenginecore6"],
                        capture_output=True, text=True).stdout.strip()
    return ("%s; nproc %d; %s; %.0f GiB; kernel %s; %s; Qt WebEngine %s; user %s"
            % (datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), os.cpu_count(), model,
               int(mem) / 1048576, platform.release(), chromium, qt,
               "root" if IS_ROOT else "uid %d" % os.geteuid()))


def role_table(results):
    """Median PSS per process role over the runs of one program."""
    per_role = collections.defaultdict(list)
    counts = collections.defaultdict(list)
    for r in results:
        by = collections.defaultdict(lambda: [0, 0, 0, 0])
        n = collections.Counter()
        for p in r.get("procs", []):
            v = by[p["role"]]
            v[0] += p["pss"]
            v[1] += p["anon"]
            v[2] += p["file"]
            v[3] += p["shmem"]
            n[p["role"]] += 1
        for role, v in by.items():
            per_role[role].append(v)
            counts[role].append(n[role])
    rows = []
    for role, vs in sorted(per_role.items(), key=lambda kv: -med([v[0] for v in kv[1]])):
        rows.append([role, "%g" % med(counts[role]),
                     spread([v[0] / 1024 for v in vs], "%.1f"),
                     "%.1f" % (med([v[1] for v in vs]) / 1024),
                     "%.1f" % (med([v[2] for v in vs]) / 1024),
                     "%.1f" % (med([v[3] for v in vs]) / 1024)])
    return table(["process (--type=)", "count", "PSS MiB median [min–max]", "anon", "file",
                  "shmem"], rows)


def mark(ok):
    return "met" if ok else "MISSED"


def write_section(name, text):
    """Replaces this mode's section of results.md, keeping the other mode's."""
    begin, end = "<!-- %s -->" % name, "<!-- /%s -->" % name
    old = RESULTS.read_text() if RESULTS.exists() else "# Benchmark results\n"
    block = "%s\n%s\n%s" % (begin, text.strip(), end)
    if begin in old and end in old:
        new = old[:old.index(begin)] + block + old[old.index(end) + len(end):]
    else:
        new = old.rstrip() + "\n\n" + block + "\n"
    RESULTS.write_text(new)


def release_summary():
    """Both releases side by side: the medians of each release's main section."""
    text = RESULTS.read_text() if RESULTS.exists() else ""
    sections = re.findall(r"<!-- (main(?:-debian-\d+(?:-backports)?)?) -->\n(.*?)<!-- /\1 -->",
                          text, re.S)

    def cell(body, label, column):
        row = re.search(r"^\| %s +\|(.*)$" % re.escape(label), body, re.M)
        return row.group(1).split("|")[column - 1].split()[0] if row else "?"

    def found(pattern, body):
        m = re.search(pattern, body)
        return m.group(1).strip() if m else "?"

    rows = [["release"], ["Qt WebEngine (Debian package)"], ["engine lunvar reports"],
            ["lunvar start → load (ms)"], ["lunvar PSS 3 s after load (MiB)"],
            ["lunvar / chromium --app: start"], ["lunvar / chromium --app: PSS"],
            ["lunvar / minimal window: start"], ["lunvar / minimal window: PSS"],
            ["closeSelf → exit (ms)"], ["SIGTERM → exit (ms)"], ["measured"],
            ["call CPU, lunvar / chromium --app, root / user"],
            ["call PSS if alone, lunvar / chromium --app, root / user"],
            ["call measured (sound server: yes / no)"]]

    def call_ratios(call, column):
        got = re.findall(r"^\| lunvar / chromium +\|(.*)$", call, re.M)
        return " / ".join(r.split("|")[column - 1].split()[0] for r in got[:2]) or "?"

    for name, body in sections:
        suffix = name[len("main"):]
        call = re.search(r"<!-- call%s -->\n(.*?)<!-- /call%s -->" % (suffix, suffix), text, re.S)
        call = call.group(1) if call else ""
        # Rows of the kept figures without a sound server are not this run's.
        call = call.split("<!-- no-sound -->")[0]
        release = found(r"## Main benchmark, (Debian \d+(?: \+ backports)?)", body)
        values = [release if release != "?" else "Debian 12 (older run)",
                  found(r"Qt WebEngine ([^;]+);", body),
                  found(r"lunvar ([\d.]+);", body),
                  cell(body, "lunvar", 1), cell(body, "lunvar", 5),
                  cell(body, "lunvar / chromium-app", 1), cell(body, "lunvar / chromium-app", 3),
                  cell(body, "lunvar / minimal", 1), cell(body, "lunvar / minimal", 3),
                  cell(body, "closeSelf(right key) at an instant set beforehand (page clock) "
                       "→ exit (waitpid)", 1),
                  cell(body, "SIGTERM → exit", 1), found(r"Machine: ([^;]+);", body),
                  call_ratios(call, 1), call_ratios(call, 6),
                  "%s (%s)" % (found(r"Machine: ([^;]+);", call) if "Machine: " in call
                               else "earlier", "yes" if "Sound server: each" in call else "no")]
        for row, value in zip(rows, values):
            row.append(value)
    return ("## Both releases\n\nMedians from each release's main section below, each run on "
            "this machine (Debian 13 inside the root that scripts/deb13.sh makes, and with "
            "trixie-backports' Qt WebEngine 6.10 inside the one scripts/deb13.sh --backports "
            "makes).\n\n" +
            table(rows[0], rows[1:]))


def write_release_summary():
    begin, end = "<!-- releases -->", "<!-- /releases -->"
    old = RESULTS.read_text()
    block = "%s\n%s\n%s" % (begin, release_summary(), end)
    if begin in old and end in old:
        new = old[:old.index(begin)] + block + old[old.index(end) + len(end):]
    else:
        title, _, rest = old.partition("\n")
        new = title + "\n\n" + block + "\n" + rest
    RESULTS.write_text(new)



def fmt(v, scale=1.0):
    return "-" if v is None else "%.1f" % (v * scale)


def ratio_list(triples, i, j, key):
    out = []
    for t in triples:
        a, b = t[i].get(key), t[j].get(key)
        if a and b:
            out.append(a / b)
    return out

