#!/usr/bin/env bash
# Sets up the machine, then configures and builds build/lunvar (incremental); LUNVAR_BUILD
# names another build folder. Built as Debian builds its own packages: with the release's
# dpkg-buildflags, all hardening on (bindnow is not by default).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
# Configuring again is cheap and keeps the generator and build type as they should be.
build="${LUNVAR_BUILD:-build}"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
# Debian 12's dpkg predates stack clash and branch protection, which its compiler has; the
# same build on every release.
for flag in -fstack-clash-protection -fcf-protection; do
  [[ " $cxxflags " == *" $flag "* ]] || cxxflags+=" $flag"
done
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build"
