#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests (plain and sanitized), short fuzz runs, the
# package, and the end-to-end tests. Needs no display and no standard input: the end-to-end
# suite starts its own X server, inside a network namespace that has only loopback.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
exec </dev/null

# Debian's pytest belongs to the system interpreter, which may not be first on PATH.
python=/usr/bin/python3
fuzz_seconds="${LUNVAR_FUZZ_SECONDS:-60}"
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
  rm -rf build/package &&
    cpack --config build/CPackConfig.cmake -B build/package >/dev/null &&
    ls build/package/lunvar_*.deb
}

e2e_tests() {
  export LUNVAR_BINARY="$root/build/lunvar"
  LUNVAR_DEB="$(ls "$root"/build/package/lunvar_*.deb 2>/dev/null | head -n 1)"
  export LUNVAR_DEB
  # A namespace of our own with only loopback: nothing the engine does can leave the machine.
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare -n --); else ns=(unshare -rn --); fi
  "${ns[@]}" sh -c 'ip link set lo up && exec "$0" -m pytest -q -rfEs tests/e2e' "$python"
}

step "setup" bash scripts/setup.sh
[ "$failed" -eq 0 ] && step "build" bash scripts/build.sh
if [ "$failed" -eq 0 ]; then
  step "unit tests" unit_tests build
  step "unit tests, sanitized" sanitized_unit_tests
  step "fuzzing, ${fuzz_seconds} s a target" bash tests/fuzz/run.sh "$fuzz_seconds"
  step "package" package
  step "end-to-end tests" e2e_tests
fi

printf '\n==== summary\n'
printf '  %s\n' "${summary[@]}"
[ "$failed" -eq 0 ] && echo "test.sh: all steps ok" || echo "test.sh: FAILED"
exit "$failed"
