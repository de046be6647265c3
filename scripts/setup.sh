#!/usr/bin/env bash
# Installs what building, running and testing lunvar need on Debian 12; only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  libgl-dev
  libgtest-dev googletest
  xvfb x11-utils xdotool openbox wmctrl dbus fonts-dejavu-core
  iproute2 util-linux openssl
  python3 python3-pytest python3-dbus python3-gi
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  # Multi-arch packages may print one line per architecture; any installed one will do.
  if ! dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: install them as root with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q </dev/null
# Recommends stay on: the engine and the X server rely on some of them at run time.
apt-get install -y -q "${missing[@]}" </dev/null
