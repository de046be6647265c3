#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests (plain and sanitized) and end-to-end tests.
# Needs no display and no standard input; the e2e suite starts its own X server.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
exec </dev/null

# Debian's pytest belongs to the system interpreter, which may not be first on PATH.
python=/usr/bin/python3
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

summary=()
failed=0
pass() { summary+=("ok    $1"); }
fail() { summary+=("FAIL  $1"); failed=1; }
skip() { summary+=("skip  $1 ($2)"); }
banner() { printf '\n==== %s\n' "$1"; }

finish() {
  banner "summary"
  printf '  %s\n' "${summary[@]}"
  if [ "$failed" -ne 0 ]; then echo "test.sh: FAILED"; else echo "test.sh: all steps ok"; fi
  exit "$failed"
}

# Unit tests use a fake engine layer and need no X server; the e2e tests need a real one.
# The per-test "Start" lines only double the output; results and failures stay.
unit_ctest() {
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ctest "$@" | grep --line-buffered -v '^ *Start '
}

registered_tests() {  # number of tests ctest knows in a build folder
  ctest --test-dir "$1" -N 2>/dev/null | sed -n 's/^Total Tests: *\([0-9]*\).*/\1/p'
}

banner "setup"
if bash scripts/setup.sh; then pass "setup"; else fail "setup"; finish; fi

banner "build (build/)"
if bash scripts/build.sh; then pass "build"; else fail "build"; finish; fi

banner "unit tests (build/)"
if [ ! -f tests/unit/CMakeLists.txt ]; then
  skip "unit tests" "no tests/unit yet"
elif [ "$(registered_tests build)" = "0" ]; then
  skip "unit tests" "none registered in build/"
elif unit_ctest --test-dir build --output-on-failure; then
  pass "unit tests"
else
  fail "unit tests"
fi

banner "unit tests with sanitizers (build-asan/)"
if [ ! -f tests/unit/CMakeLists.txt ]; then
  skip "unit tests, sanitized" "no tests/unit yet"
elif ! cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUNVAR_SANITIZE=ON >/dev/null; then
  fail "unit tests, sanitized: configure"
elif [ ! -f build-asan/tests/unit/CTestTestfile.cmake ]; then
  skip "unit tests, sanitized" "tests/unit is not part of the build yet"
# Only what tests/unit needs: the per-folder target builds its targets and their dependencies.
elif ! cmake --build build-asan --target tests/unit/all; then
  fail "unit tests, sanitized: build"
elif [ "$(registered_tests build-asan/tests/unit)" = "0" ]; then
  skip "unit tests, sanitized" "none registered"
elif unit_ctest --test-dir build-asan/tests/unit --output-on-failure; then
  pass "unit tests, sanitized"
else
  fail "unit tests, sanitized"
fi

banner "end-to-end tests (loopback-only network namespace)"
if ! find tests/e2e -name 'test_*.py' -print -quit 2>/dev/null | grep -q .; then
  skip "e2e tests" "no tests/e2e tests yet"
else
  export LUNVAR_BINARY="$root/build/lunvar"
  # A namespace of our own with only loopback: nothing the engine does can leave the machine.
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare -n --); else ns=(unshare -rn --); fi
  "${ns[@]}" sh -c 'ip link set lo up && exec "$0" -m pytest -q tests/e2e' "$python"
  rc=$?
  case $rc in
    0) pass "e2e tests" ;;
    5) skip "e2e tests" "pytest collected none" ;;
    *) fail "e2e tests (exit $rc)" ;;
  esac
fi

finish
