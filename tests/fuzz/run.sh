#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a while.
# Usage: tests/fuzz/run.sh [seconds-per-target, default 60]
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

targets=(fuzz_address_key fuzz_exit_script fuzz_close_request)

cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz

# New inputs go to a scratch corpus; the committed seeds are only read.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Crash inputs outlive the run, to be replayed with: build-fuzz/<target> <file>
artifacts="$root/build-fuzz/artifacts"
mkdir -p "$artifacts"

# One target: its run, then its verdict; a report that somehow did not end the process still
# counts.
fuzz() {  # fuzz TARGET
  local target=$1 log="$work/$1.log" status=0 runs
  mkdir -p "$work/$target"
  "build-fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$work/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  if [ "$status" -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|fuzz check failed' "$log"; then
    echo "fuzz: $target FAILED (exit $status)" >&2
    grep -E -A30 'fuzz check failed|ERROR: |runtime error:' "$log" | head -60 >&2 || tail -40 "$log" >&2
    return 1
  fi
  echo "fuzz: $target ok, ${runs:-?} executions"
}

# Each target runs on a core of its own, as many at once as there are cores (nproc), so that
# each gets the same minute of a core however many run beside it.
failed=()
cores="$(nproc)"
for ((first = 0; first < ${#targets[@]}; first += cores)); do
  batch=("${targets[@]:first:cores}")
  echo "fuzz: ${batch[*]} for ${seconds}s"
  pids=()
  for target in "${batch[@]}"; do
    fuzz "$target" >"$work/$target.verdict" 2>&1 &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    wait "${pids[$i]}" || failed+=("${batch[$i]}")
    cat "$work/${batch[$i]}.verdict"
  done
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}; inputs in $artifacts" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ok"
