#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests (plain and sanitized), short fuzz runs, the
# package and its checks, and the end-to-end tests. Needs no display and no standard input: the
# end-to-end suite starts its own X server, inside a network namespace that has only loopback.
# On a machine that is not Debian 13 it then does the same in a Debian 13 root
# (scripts/deb13.sh), into build-deb13/, less the sanitized tests and the fuzzing, and takes the
# README's screenshot there. LUNVAR_DEB13=0 leaves that leg out. As an ordinary user that leg
# needs what scripts/deb13.sh says at its top (id ranges in /etc/subuid and /etc/subgid, uidmap,
# unprivileged user namespaces); without them it is skipped, and the summary says why.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
exec </dev/null

# Debian's pytest belongs to the system interpreter, which may not be first on PATH.
python=/usr/bin/python3
fuzz_seconds="${LUNVAR_FUZZ_SECONDS:-60}"
build="${LUNVAR_BUILD:-build}"
leg="${LUNVAR_LEG:-host}"  # "deb13": the Debian 13 leg, inside the root
codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

summary=()
failed=0
step() {  # step NAME COMMAND...: runs one step and notes how it went
  local name=$1
  shift
  printf '\n==== %s\n' "$name"
  if "$@"; then summary+=("ok    $name"); else summary+=("FAIL  $name"); failed=1; fi
}

# Unit tests need no X server; ctest's "Start" lines are noise beside its results.
unit_tests() {
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure |
    grep --line-buffered -v '^ *Start '
}

sanitized_unit_tests() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUNVAR_SANITIZE=ON \
    >/dev/null &&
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

e2e_tests() {
  export LUNVAR_BINARY="$root/$build/lunvar"
  LUNVAR_DEB="$(ls "$root/$build"/package/lunvar_*.deb 2>/dev/null | head -n 1)"
  export LUNVAR_DEB
  in_loopback "$python" -m pytest -q -rfEs tests/e2e
}

# The README's picture: the demo page in the program's window, with a call running.
screenshot() {
  LUNVAR_BINARY="$root/$build/lunvar" in_loopback "$python" scripts/screenshot.py \
    "$build/screenshot.png" &&
    echo "screenshot: $build/screenshot.png (res/ holds the README's copy)"
}

deb13_leg() {
  bash scripts/deb13.sh env LUNVAR_LEG=deb13 LUNVAR_BUILD=build-deb13 bash scripts/test.sh
}

step "setup" bash scripts/setup.sh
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
  [ "$codename" = trixie ] && command -v import >/dev/null && step "screenshot" screenshot
fi
if [ "$codename" != trixie ] && [ "${LUNVAR_DEB13:-1}" != 0 ]; then
  # As root it can always run; an ordinary user needs id ranges and user namespaces.
  if obstacle="$(bash scripts/deb13.sh --check 2>&1)"; then
    step "Debian 13 leg (scripts/deb13.sh)" deb13_leg
  else
    summary+=("skip  Debian 13 leg: ${obstacle#deb13: }")
  fi
fi

printf '\n==== summary (%s, %s)\n' "${codename:-unknown release}" "$build"
printf '  %s\n' "${summary[@]}"
[ "$failed" -eq 0 ] && echo "test.sh: all steps ok" || echo "test.sh: FAILED"
exit "$failed"
