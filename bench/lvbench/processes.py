"""Processes: who belongs to a run, what each one is, what it costs."""

import array
import collections
import os
import re
import select
import signal
import time

from .common import harness, mono, read


def stat_of(pid):
    """(state, ppid) from /proc/<pid>/stat, or None."""
    data = read("/proc/%d/stat" % pid)
    if not data:
        return None
    fields = data[data.rfind(b")") + 2:].split()
    return fields[0].decode(), int(fields[1])


def all_pids():
    return [int(n) for n in os.listdir("/proc") if n.isdigit()]


def family(root, markers):
    """The root, its descendants (by ppid) and every process whose environment carries one of
    the markers (the engine's zygote may hand its children to init), with their descendants."""
    parents, children = {}, collections.defaultdict(list)
    for pid in all_pids():
        st = stat_of(pid)
        if st and st[0] != "Z":
            parents[pid] = st[1]
            children[st[1]].append(pid)
    found = set()
    seeds = [root] if root in parents else []
    for pid in parents:
        env = read("/proc/%d/environ" % pid)
        if env and any(m in env.split(b"\0") for m in markers):
            seeds.append(pid)
    stack = list(seeds)
    while stack:
        pid = stack.pop()
        if pid in found:
            continue
        found.add(pid)
        stack.extend(children.get(pid, []))
    return found


def arg_value(args, name):
    for a in args:
        if a.startswith(name + "="):
            return a[len(name) + 1:]
    return None


def threads_of(pid):
    names = set()
    try:
        for t in os.listdir("/proc/%d/task" % pid):
            n = read("/proc/%d/task/%s/comm" % (pid, t))
            if n:
                names.add(n.decode(errors="replace").strip())
    except OSError:
        pass
    return names


def role_of(pid, root, cmdlines, parents):
    args = cmdlines.get(pid, [])
    kind = arg_value(args, "--type")
    if kind is None:
        name = os.path.basename(args[0]) if args else "?"
        if name in ("pipewire", "pipewire-pulse", "wireplumber", "dbus-daemon"):
            return "sound server"
        return "browser" if pid == root else "no --type (%s)" % name
    if kind == "zygote":
        parent_args = cmdlines.get(parents.get(pid), [])
        if arg_value(parent_args, "--type") == "zygote":
            # Qt's helper keeps the zygote's command line in the processes the zygote forks.
            return "renderer (zygote child)" if "Compositor" in threads_of(pid) else \
                "zygote child"
        return "zygote (unsandboxed)" if "--no-zygote-sandbox" in args else "zygote"
    if kind == "utility":
        return "utility:" + (arg_value(args, "--utility-sub-type") or "?")
    return kind


def smaps(pid):
    data = read("/proc/%d/smaps_rollup" % pid)
    out = {}
    for line in (data or b"").decode().splitlines():
        m = re.match(r"(\w+):\s+(\d+) kB", line)
        if m:
            out[m.group(1)] = int(m.group(2))
    return out


def roles_of(pids):
    """Command lines and parents of the processes, for role_of."""
    cmdlines, parents = {}, {}
    for pid in pids:
        args = [a.decode(errors="replace") for a in harness.cmdline(pid) if a]
        if len(args) == 1 and " --" in args[0]:
            args = args[0].split(" ")  # a retitled process: one space-joined string
        cmdlines[pid] = args
        st = stat_of(pid)
        parents[pid] = st[1] if st else 0
    return cmdlines, parents


def thread_cpu_ns(root, markers):
    """CPU so far (schedstat, ns) of the run's threads, summed per (process role, thread name
    without its trailing digits): where a program's CPU goes, thread pool by thread pool."""
    pids = family(root, markers)
    cmdlines, parents = roles_of(pids)
    out = collections.Counter()
    for pid in pids:
        role = role_of(pid, root, cmdlines, parents)
        try:
            tids = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for t in tids:
            name = read("/proc/%d/task/%s/comm" % (pid, t))
            stat = read("/proc/%d/task/%s/schedstat" % (pid, t))
            if name and stat:
                thread = name.decode(errors="replace").strip().rstrip("0123456789") or "?"
                out[(role, thread)] += int(stat.split()[0])
    return out


def snapshot(root, markers):
    """Per-process PSS (kB) of the run's processes."""
    pids = family(root, markers)
    cmdlines, parents = roles_of(pids)
    procs = []
    for pid in sorted(pids):
        m = smaps(pid)
        if not m:
            continue
        procs.append({"pid": pid, "ppid": parents[pid],
                      "role": role_of(pid, root, cmdlines, parents),
                      "pss": m.get("Pss", 0), "anon": m.get("Pss_Anon", 0),
                      "file": m.get("Pss_File", 0), "shmem": m.get("Pss_Shmem", 0),
                      "sandboxed": sandboxed(pid, root)})
    return procs


def sandboxed(pid, root):
    """Whether the engine's sandbox holds the process: a seccomp filter on it, or a user
    namespace other than the browser's (the zygotes and what they fork)."""
    status = (read("/proc/%d/status" % pid) or b"").decode(errors="replace")
    seccomp = re.search(r"^Seccomp:\s+(\d+)", status, re.M)
    try:
        own_ns = os.readlink("/proc/%d/ns/user" % pid) != os.readlink("/proc/%d/ns/user" % root)
    except OSError:
        own_ns = False
    return bool(seccomp and seccomp.group(1) == "2") or own_ns


def sandbox_summary(procs):
    """'k of n': how many of a run's processes the sandbox holds."""
    return "%d of %d" % (sum(1 for p in procs if p.get("sandboxed")), len(procs))


PFN_MASK = (1 << 55) - 1


def footprint_kb(pids):
    """Resident memory of the union of the processes' pages, each physical page once: what
    their PSS sum would be if nothing else on the machine shared their pages (other programs'
    Qt WebEngine processes share lunvar's libraries and so lower its PSS). Needs root to read
    page frame numbers; None otherwise."""
    pfns, present = set(), 0
    for pid in pids:
        try:
            with open("/proc/%d/maps" % pid) as f:
                maps = f.read().splitlines()
            fd = os.open("/proc/%d/pagemap" % pid, os.O_RDONLY)
        except OSError:
            continue
        try:
            for line in maps:
                f = line.split()
                # Inaccessible ranges are reservations (V8, the allocator): nothing resident.
                if f[1].startswith("---") or f[-1] == "[vsyscall]":
                    continue
                a, b = (int(x, 16) for x in f[0].split("-"))
                n, off = (b - a) >> 12, (a >> 12) * 8
                while n > 0:
                    k = min(n, 1 << 18)
                    try:
                        data = os.pread(fd, k * 8, off)
                    except OSError:
                        break
                    entries = array.array("Q")
                    entries.frombytes(data)
                    for e in set(entries):
                        if e >> 63:
                            present += 1
                            pfns.add(e & PFN_MASK)
                    n, off = n - k, off + k * 8
        finally:
            os.close(fd)
    if present and pfns <= {0}:
        return None
    return len(pfns) * (os.sysconf("SC_PAGE_SIZE") // 1024)


def cpu_ns(pid):
    """CPU time of all threads of a process, in ns (schedstat: exact, not in ticks)."""
    total = 0
    try:
        for t in os.listdir("/proc/%d/task" % pid):
            s = read("/proc/%d/task/%s/schedstat" % (pid, t))
            if s:
                total += int(s.split()[0])
    except OSError:
        return None
    return total


TICK_MS = 1000 / os.sysconf("SC_CLK_TCK")


def cpu_ms_total(pids):
    """User + system CPU of the processes, with their dead threads and reaped children."""
    total = 0
    for pid in pids:
        data = read("/proc/%d/stat" % pid)
        if data:
            f = data[data.rfind(b")") + 2:].split()
            total += sum(int(x) for x in f[11:15])
    return total * TICK_MS


def kill_all(pids):
    """SIGKILL to each process that is still there."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def gone(pid):
    st = stat_of(pid)
    return st is None or st[0] in ("Z", "X")


def wait_pidfd(fd, timeout):
    """Monotonic time at which the process ended, or None after the timeout."""
    p = select.poll()
    p.register(fd, select.POLLIN)
    if p.poll(timeout * 1000):
        return mono(), time.time()
    return None

