#!/usr/bin/env bash
# Runs the benchmarks: bench/run.sh [--rounds N] [--call-rounds N] [--explore] [--soak
# [--minutes M] [--as root|user]] [--no-write] ... (bench/bench.py --help)
# Installs what is missing (Debian packages only), then re-executes itself in a network
# namespace that has only loopback and runs bench/bench.py there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "${LUNVAR_BENCH_NETNS:-}" != 1 ]; then
  need=()
  command -v chromium >/dev/null || need+=(chromium)
  # The minimal window's helpers are the engine's own helper executable. The call runs each
  # program with a sound server, as desktops have: PipeWire (Debian 12's GNOME and Debian 13
  # default), with its Pulse server and WirePlumber, which also runs headless as any user.
  [ -x /usr/lib/qt6/libexec/QtWebEngineProcess ] || need+=(libqt6webenginecore6-bin)
  for tool in Xvfb:xvfb openbox:openbox wmctrl:wmctrl xprop:x11-utils xwininfo:x11-utils \
              ip:iproute2 setpriv:util-linux \
              unshare:util-linux cmake:cmake \
              pipewire:pipewire pipewire-pulse:pipewire-pulse wireplumber:wireplumber \
              pactl:pulseaudio-utils dbus-daemon:dbus; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
  done
  [ -x /usr/bin/python3 ] || need+=(python3)
  if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "bench: missing packages: ${need[*]} (as root: apt-get install ${need[*]})" >&2
      exit 1
    fi
    echo "bench: installing ${need[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q </dev/null >&2
    apt-get install -y -q "${need[@]}" </dev/null >&2
  fi
  export LUNVAR_BENCH_NETNS=1
  # Nothing in the benchmark may reach beyond this machine: only loopback exists in here.
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare -n -- bash "$0" "$@"
  else
    exec unshare -rn -- bash "$0" "$@"
  fi
fi

ip link set lo up
exec /usr/bin/python3 "$here/bench.py" "$@"
