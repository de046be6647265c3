#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests (plain and sanitized), short fuzz runs, the
# package and its checks, and the end-to-end tests. Needs no display and no standard input: the
# end-to-end suite starts its own X server, inside a network namespace that has only loopback.
# On a machine that is not Debian 13 it then does the same in a Debian 13 root
# (scripts/deb13.sh), into build-deb13/, less the sanitized tests and the fuzzing, and takes the
# README's screenshot there. Where the machine's engine is not Debian 13's backported one, it
# does so again in a Debian 13 root with Qt WebEngine from trixie-backports
# (scripts/deb13.sh --backports), into build-deb13-backports/, and runs the Debian 13 leg's
# package there too. LUNVAR_DEB13=0 leaves the first out, LUNVAR_DEB13_BACKPORTS=0 the
# second. With 4 cores or more (nproc) the root legs run, one after the other, beside this
# machine's own (LUNVAR_LEGS_AT_ONCE=0 or 1 decides instead); their output follows this
# leg's. As an ordinary user the root legs need what scripts/deb13.sh says at its top (id
# ranges in /etc/subuid and /etc/subgid, uidmap, unprivileged user namespaces); without them
# they are skipped, and the summary says why. Each leg runs its end-to-end tests several at
# once where it has the cores (pytest-xdist; see e2e_workers).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
exec </dev/null

# Debian's pytest belongs to the system interpreter, which may not be first on PATH.
python=/usr/bin/python3
fuzz_seconds="${LUNVAR_FUZZ_SECONDS:-60}"
build="${LUNVAR_BUILD:-build}"
leg="${LUNVAR_LEG:-host}"  # "deb13", "deb13-backports": the legs inside the roots
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

summary=()
failed=0
step() {  # step NAME COMMAND...: runs one step, notes how it went and how long it took
  local name=$1 start=$SECONDS status=0
  shift
  printf '\n==== %s\n' "$name"
  "$@" || status=1
  summary+=("$(printf '%-5s %s (%dm%02ds)' "$([ "$status" = 0 ] && echo ok || echo FAIL)" \
    "$name" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)))")
  [ "$status" = 0 ] || failed=1
  return "$status"
}

# Unit tests need no X server, and run a core each; ctest's "Start" lines are noise beside
# its results.
unit_tests() {
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure -j "$(nproc)" |
    grep --line-buffered -v '^ *Start '
}

# At -O1, as the sanitizers advise: their reports stay exact, and the build takes two thirds
# of the time.
sanitized_unit_tests() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
    -DLUNVAR_SANITIZE=ON >/dev/null &&
    cmake --build build-asan --target tests/unit/all &&
    unit_tests build-asan/tests/unit
}

package() {
  rm -rf "$build/package" &&
    cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null &&
    ls "$build"/package/lunvar_*.deb
}

package_checks() {
  bash packaging/lint-deb.sh "$(ls "$build"/package/lunvar_*.deb | head -n 1)"
}

# A namespace of our own with only loopback: nothing the engine does can leave the machine.
in_loopback() {
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare -n --); else ns=(unshare -rn --); fi
  "${ns[@]}" sh -c 'ip link set lo up && exec "$@"' sh "$@"
}

# How many end-to-end tests run at once (pytest-xdist), each in a worker with a display, window
# manager, session bus and servers of its own: two a core, since a test mostly waits on the
# engine (on 2 cores 4 workers took 4 minutes where 2 took 6 and a half), the cores shared among
# the legs that run at the same time, and no more than a GiB of free memory each allows. The
# machine's own run decides and tells the root legs; LUNVAR_E2E_WORKERS decides instead.
e2e_workers() {
  if [ -n "${LUNVAR_E2E_WORKERS:-}" ]; then
    echo "$LUNVAR_E2E_WORKERS"
    return
  fi
  local sharing=1 memory
  [ ${#legs[@]} -gt 0 ] && [ "$at_once" = 1 ] && sharing=2
  memory="$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)"
  awk -v c="$(nproc)" -v s="$sharing" -v m="${memory:-1}" \
    'BEGIN { n = int(2 * c / s); if (n > int(m / s)) n = int(m / s); print (n < 1 ? 1 : n) }'
}

# The install tests take this leg's package, and on the backports leg the Debian 13 leg's too
# (LUNVAR_DEB13_PACKAGE): one package for either engine.
e2e_tests() {
  export LUNVAR_BINARY="$root/$build/lunvar"
  LUNVAR_DEB="$(ls "$root/$build"/package/lunvar_*.deb 2>/dev/null | head -n 1)"
  [ -n "${LUNVAR_DEB13_PACKAGE:-}" ] && LUNVAR_DEB="$LUNVAR_DEB:$LUNVAR_DEB13_PACKAGE"
  export LUNVAR_DEB
  local parallel=() workers
  workers="$(e2e_workers)"
  if [ "$workers" -gt 1 ]; then
    if "$python" -c 'import xdist' 2>/dev/null; then
      parallel=(-n "$workers")
    else
      echo "e2e: one test at a time: pytest-xdist is missing (scripts/setup.sh installs it)"
    fi
  fi
  # A test that fails is run again, at most twice, and the summary lists every rerun (R): two
  # faults are still seen now and then on a loaded machine, and must not hide everything else
  # the run shows: a crash at the close after a share on Qt 6.8 (the dialog open) and 6.10 (a
  # frame of another site asking all the time), and on 6.10 such a frame's request now and then
  # taking the page's own share dialog, which then refuses the page.
  in_loopback "$python" -m pytest -q -rfEsR --reruns 2 "${parallel[@]}" tests/e2e
}

# The README's picture: the demo page in the program's window, with a call running.
screenshot() {
  LUNVAR_BINARY="$root/$build/lunvar" in_loopback "$python" scripts/screenshot.py \
    "$build/screenshot.png" &&
    echo "screenshot: $build/screenshot.png (res/ holds the README's copy)"
}

# A leg in a Debian 13 root: deb13 (Qt WebEngine 6.8) or deb13-backports (6.10).
root_leg() {  # root_leg NAME
  local opt=() deb=()
  if [ "$1" = deb13-backports ]; then
    opt=(--backports)
    # The Debian 13 leg's package, where that leg made one in this run.
    [ -n "$deb13_package" ] && deb=("LUNVAR_DEB13_PACKAGE=/src/${deb13_package#"$root"/}")
  fi
  bash scripts/deb13.sh "${opt[@]}" env LUNVAR_LEG="$1" LUNVAR_BUILD="build-$1" "${deb[@]}" \
    LUNVAR_E2E_WORKERS="$(e2e_workers)" bash scripts/test.sh
}

leg_title() {
  case "$1" in
    deb13) echo "Debian 13 leg (scripts/deb13.sh)" ;;
    deb13-backports) echo "Debian 13 backports leg (scripts/deb13.sh --backports)" ;;
  esac
}

# The root legs in turn, each as a step, or skipped with the reason; the backports leg after
# the Debian 13 leg, whose package it runs.
root_legs() {
  local name option obstacle started ready="" making
  deb13_package=""
  # The backports root, when it must be made, is made while the Debian 13 leg runs.
  if [ ${#legs[@]} -gt 1 ] && bash scripts/deb13.sh --backports --check >/dev/null 2>&1; then
    ready="$(mktemp)"
    bash scripts/deb13.sh --backports true >"$ready" 2>&1 &
    making=$!
  fi
  for name in "${legs[@]}"; do
    option=()
    [ "$name" = deb13-backports ] && option=(--backports)
    # As root they can always run; an ordinary user needs id ranges and user namespaces.
    if obstacle="$(bash scripts/deb13.sh "${option[@]}" --check 2>&1)"; then
      started="$(date +%s)"
      if [ "$name" = deb13-backports ] && [ -n "$ready" ]; then
        wait "$making"
        cat "$ready"
        rm -f "$ready"
      fi
      step "$(leg_title "$name")" root_leg "$name"
      # Only a package made in this run.
      [ "$name" = deb13 ] && deb13_package="$(find "$root/build-deb13/package" -maxdepth 1 \
        -name 'lunvar_*.deb' -newermt "@$started" 2>/dev/null | head -n 1)"
    else
      summary+=("skip  $(leg_title "$name"): ${obstacle#"$name": }")
    fi
  done
}

# Which root legs this machine needs: only the machine's own run starts them.
legs=()
if [ "$leg" = host ]; then
  [ "$codename" != trixie ] && [ "${LUNVAR_DEB13:-1}" != 0 ] && legs+=(deb13)
  # The backports leg's target: Debian 13 whose engine is the backported one (6.9 or later).
  engine="$(dpkg-query -W -f='${Version}' libqt6webenginecore6 2>/dev/null || true)"
  if [ "${LUNVAR_DEB13_BACKPORTS:-1}" != 0 ] && ! { [ "$codename" = trixie ] &&
    dpkg --compare-versions "${engine:-0}" ge 6.9; }; then
    legs+=(deb13-backports)
  fi
fi
at_once="${LUNVAR_LEGS_AT_ONCE:-$([ "$(nproc)" -ge 4 ] && echo 1 || echo 0)}"

step "setup" bash scripts/setup.sh
# Beside this leg, the root legs write their output and summary lines to a file each, shown
# after this leg's steps.
if [ ${#legs[@]} -gt 0 ] && [ "$at_once" = 1 ]; then
  legs_out="$(mktemp -d)"
  (
    summary=()
    root_legs >"$legs_out/output" 2>&1
    [ ${#summary[@]} -eq 0 ] || printf '%s\n' "${summary[@]}" >"$legs_out/summary"
    exit "$failed"
  ) &
  legs_pid=$!
fi
[ "$failed" -eq 0 ] && step "build" env LUNVAR_BUILD="$build" bash scripts/build.sh
if [ "$failed" -eq 0 ]; then
  step "unit tests" unit_tests "$build"
  # Both run on the host leg only: they test our code, not the release, and time is short.
  if [ "$leg" = host ]; then
    step "unit tests, sanitized" sanitized_unit_tests
    step "fuzzing, ${fuzz_seconds} s a target" bash tests/fuzz/run.sh "$fuzz_seconds"
  fi
  step "package" package && step "package checks" package_checks
  step "end-to-end tests" e2e_tests
  # The README's picture is Debian 13's own engine's.
  [ "$codename" = trixie ] && [ "$leg" != deb13-backports ] && command -v import >/dev/null &&
    step "screenshot" screenshot
fi
if [ -n "${legs_pid:-}" ]; then
  printf '\n==== the root legs, run beside this one\n'
  wait "$legs_pid" || failed=1
  cat "$legs_out/output"
  [ -f "$legs_out/summary" ] && mapfile -t -O "${#summary[@]}" summary <"$legs_out/summary"
  rm -rf "$legs_out"
else
  root_legs
fi

printf '\n==== summary (%s, %s)\n' "${codename:-unknown release}" "$build"
printf '  %s\n' "${summary[@]}"
[ "$failed" -eq 0 ] && echo "test.sh: all steps ok" || echo "test.sh: FAILED"
exit "$failed"
