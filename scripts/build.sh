#!/usr/bin/env bash
# Sets up the machine, then configures and builds build/lunvar (incremental); LUNVAR_BUILD
# names another build folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
# Configuring again is cheap and keeps the generator and build type as they should be.
build="${LUNVAR_BUILD:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
