"""The entry point: options, the session's folders, display and server, and the mode."""

import argparse
import os
import pathlib
import signal
import socket
import shutil
import sys
import tempfile

from . import programs
from .call import call_bench
from .common import (CHROMIUM, QT_HELPER, RELEASE_SECTION, RESULTS, ROOT, USER_ID, IS_ROOT,
                     log, mono, read)
from .display import Display
from .explore import explore
from .figures import write_release_summary, write_section
from .isolation import isolation
from .mainbench import main_bench
from .processes import family, kill_all
from .programs import Program, build_minimal, build_traced, snapshot_binary
from .runner import Runner
from .server import Server
from .soak import soak
from .sound import missing as missing_sound_tools
from .xdamage import DamageCounter


def user_runs_possible():
    """Why the ordinary user's figures cannot be taken here, or None if they can: that needs
    real root (to change user) and user namespaces for the engine's sandbox."""
    if not IS_ROOT:
        return "not run as root"
    uid_map = (read("/proc/self/uid_map") or b"").split()
    if uid_map[:3] != [b"0", b"0", b"4294967295"]:
        return "root only inside a user namespace"
    if (read("/proc/sys/kernel/unprivileged_userns_clone") or b"1").strip() == b"0":
        return "kernel.unprivileged_userns_clone is 0: the engine's sandbox cannot start"
    if (read("/proc/sys/user/max_user_namespaces") or b"1").strip() == b"0":
        return "user.max_user_namespaces is 0: the engine's sandbox cannot start"
    return None


def userns_note():
    clone = read("/proc/sys/kernel/unprivileged_userns_clone")
    most = (read("/proc/sys/user/max_user_namespaces") or b"?").decode().strip()
    return ("kernel.unprivileged_userns_clone %s, user.max_user_namespaces %s" % (
        clone.decode().strip() if clone else "absent (this kernel has no such switch: "
        "unprivileged user namespaces are allowed)", most))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--rounds", type=int, default=3,
                    help="rounds of the main benchmark (each: 2 root triples, 1 user triple, 3 single lunvar runs)")
    ap.add_argument("--call-rounds", type=int, default=4,
                    help="rounds of the call benchmark (each: 3 programs × root and user)")
    ap.add_argument("--no-call", action="store_true", help="main benchmark: leave out the call")
    ap.add_argument("--call-only", action="store_true", help="only the call benchmark")
    ap.add_argument("--no-user", action="store_true",
                    help="leave out the ordinary user's (sandboxed) figures")
    ap.add_argument("--soak", action="store_true",
                    help="one lunvar call for --minutes, sampled every 30 s (## Soak, soak.png)")
    ap.add_argument("--minutes", type=float, default=30, help="soak length (default 30)")
    ap.add_argument("--as", dest="identity", choices=("root", "user"), default="root",
                    help="soak: run lunvar as root or as the ordinary user (sandbox on)")
    ap.add_argument("--explore", action="store_true",
                    help="try engine switches and settings instead of the main benchmark")
    ap.add_argument("--isolation", action="store_true",
                    help="site isolation: pages with 0, 1 and 3 cross-site frames (~5 min)")
    ap.add_argument("--candidates", nargs="*", help="explore only variants whose name has these")
    ap.add_argument("--also", nargs="*", metavar="PATH",
                    help="explore: compare these lunvar builds with --lunvar and the minimal "
                         "window instead of the switches (own section in results.md)")
    ap.add_argument("--lunvar", default=os.environ.get("LUNVAR_BINARY",
                                                       str(ROOT / "build" / "lunvar")))
    ap.add_argument("--lunvar-flags", default="",
                    help="extra engine switches for lunvar (QTWEBENGINE_CHROMIUM_FLAGS)")
    ap.add_argument("--no-write", action="store_true", help="print only; leave results.md")
    ap.add_argument("--no-sound", action="store_true",
                    help="call: no sound server (each engine's audio on its fallback path)")
    ap.add_argument("--also-call", nargs="*", metavar="PATH", default=[],
                    help="call: these lunvar builds too, interleaved with --lunvar")
    ap.add_argument("--also-call-flags", action="append", metavar="FLAGS", default=[],
                    help="call: --lunvar with these extra engine switches too, interleaved "
                         "with it (one variant each time it is given: --also-call-flags=FLAGS)")
    ap.add_argument("--no-minimal", action="store_true",
                    help="call: leave out the minimal window (shorter rounds)")
    args = ap.parse_args()
    if not (1 <= args.rounds <= 100 and 1 <= args.call_rounds <= 100):
        raise SystemExit("--rounds and --call-rounds must be 1..100")
    if not 0.5 <= args.minutes <= 24 * 60:
        raise SystemExit("--minutes must be 0.5..1440")
    names = sorted(n for _, n in socket.if_nameindex())
    if names != ["lo"]:
        raise SystemExit("run me through bench/run.sh: this needs a network namespace with only "
                         "loopback (found %s)" % names)
    lunvar_exe = pathlib.Path(args.lunvar).resolve()
    if not lunvar_exe.is_file():
        raise SystemExit("no lunvar binary at %s (cmake --build build)" % lunvar_exe)
    if not os.access(CHROMIUM, os.X_OK):
        raise SystemExit("chromium is not installed")
    if not args.no_sound and missing_sound_tools():
        raise SystemExit("no sound server here (missing: %s); bench/run.sh installs it, or "
                         "--no-sound" % missing_sound_tools())

    # A stop request unwinds through the finally below, which ends what was started.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(130))
    why_no_user = "left out (--no-user)" if args.no_user else user_runs_possible()
    user = None if why_no_user else USER_ID
    if args.soak and args.identity == "user" and user is None:
        raise SystemExit("the soak cannot run as the ordinary user: " + why_no_user)
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="lunvar-bench-"))
    # The ordinary user's runs have folders in here; everything else stays root's.
    os.chmod(tmp, 0o755)
    display = server = runner = None
    try:
        lunvar_exe = snapshot_binary(lunvar_exe, tmp)
        log("building the minimal window")
        minimal_exe, probe_exe = build_minimal(tmp)
        for who in (None, user) if user is not None else (None,):
            folder = tmp / ("qt-helper" if who is None else "qt-helper-user")
            folder.mkdir()
            programs.qt_helper_copy[who] = folder / "QtWebEngineProcess"
            shutil.copy2(QT_HELPER, programs.qt_helper_copy[who])
            if who is not None:
                for path in (folder, programs.qt_helper_copy[who]):
                    os.chown(path, who, who)
        display = Display(tmp)
        server = Server()
        runner = Runner(tmp, display, server)
        runner.damage = DamageCounter(display.name)
        started = mono()
        progs = [Program("lunvar", "lunvar", lunvar_exe, args.lunvar_flags),
                 Program("chromium", "chromium", CHROMIUM),
                 Program("minimal", "qt", minimal_exe)]
        clock = [started]

        def done(section, text):
            """Prints a finished section and writes it to results.md at once."""
            text += "\n\nRun time: %.0f s.\n" % (mono() - clock[0])
            clock[0] = mono()
            print(text)
            if not args.no_write:
                write_section(section, text)
                if section.startswith("main") or (section.startswith("call")
                                                   and not section.startswith("call-builds")):
                    write_release_summary()
                log("written to %s" % RESULTS)

        if args.soak:
            done("soak", soak(runner, progs[0], args.minutes,
                              user if args.identity == "user" else None, args.no_write))
        elif args.isolation:
            done("isolation" + RELEASE_SECTION, isolation(args, runner, lunvar_exe, minimal_exe))
        elif args.explore:
            section = "explore-builds" if args.also else "explore"
            done(section, explore(args, runner, lunvar_exe, minimal_exe, probe_exe))
        else:
            if not args.call_only:
                log("building lunvar with the bridge trace")
                traced_exe, why = build_traced(tmp)
                if why:
                    log("no one-way bridge figure: " + why)
                traced = traced_exe and Program("lunvar traced", "lunvar", traced_exe,
                                                args.lunvar_flags)
                text = main_bench(args, runner, progs, traced, user)
                text += "\n\nOrdinary user: %s; %s." % (
                    "uid %d" % user if user is not None else "not measured, " + why_no_user,
                    userns_note())
                done("main" + RELEASE_SECTION, text)
            if not args.no_call:
                log("call benchmark: %d rounds" % args.call_rounds)
                calls = progs[:1] + [Program("lunvar at " + path, "lunvar",
                                             snapshot_binary(pathlib.Path(path).resolve(), tmp,
                                                             "also-%d" % i), args.lunvar_flags)
                                     for i, path in enumerate(args.also_call)] + [
                    Program("lunvar + " + flags, "lunvar", lunvar_exe,
                            (args.lunvar_flags + " " + flags).strip())
                    for flags in args.also_call_flags] + progs[1:2 if args.no_minimal else 3]
                old = RESULTS.read_text() if RESULTS.exists() else ""
                begin, end = ("<!-- %scall%s -->" % (mark, RELEASE_SECTION) for mark in ("", "/"))
                earlier = old[old.index(begin):old.index(end)] if begin in old and end in old \
                    else ""
                text = call_bench(runner, calls, args.call_rounds,
                                  [None] + ([user] if user is not None else []), log,
                                  sound=not args.no_sound, earlier=earlier)
                if user is None:
                    text += "\n\nOrdinary user: not measured, %s." % why_no_user
                done(("call-builds" if args.also_call or args.also_call_flags else "call") + RELEASE_SECTION, text)
    finally:
        if runner and runner.current:
            proc, known, markers = runner.current
            kill_all(family(proc.pid, markers) | known)
        if runner and runner.sound:
            runner.sound.stop()
        if server:
            server.shutdown()
            server.server_close()
        if runner and runner.damage:
            runner.damage.stop()
        if display:
            display.stop()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
