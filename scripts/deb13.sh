#!/usr/bin/env bash
# Runs a command in a Debian 13 root, with this checkout at /src (the working folder), on a
# machine of another release, as root:   scripts/deb13.sh COMMAND...
# (scripts/test.sh runs its Debian 13 leg so, into build-deb13/)
#
# The root is made with mmdebstrap from Debian's packages, from the archive this machine's own
# apt sources name, and kept in a cache folder outside the checkout; it is reused while its
# package list (scripts/setup.sh --list trixie --root) is unchanged. The command runs in a
# private mount namespace with /proc, /dev and /sys, and in a network namespace that has only
# loopback: nothing it does can leave the machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -gt 0 ] || { echo "usage: deb13.sh COMMAND..." >&2; exit 2; }

if [ "$(id -u)" -ne 0 ]; then
  # Made by mmdebstrap in root mode and entered with pivot_root: both need root.
  echo "deb13: the Debian 13 root needs root (made with mmdebstrap, entered with pivot_root)" >&2
  exit 1
fi
cache="${LUNVAR_DEB13_CACHE:-/var/cache/lunvar/deb13}"
rootfs="$cache/root"
mkdir -p "$cache"

list="$(bash "$root/scripts/setup.sh" --list trixie --root | sort -u)"
hash="$(printf '%s\n' "$list" | sha256sum | cut -d' ' -f1)"

# The archive's address from the machine's own sources (deb822 or one-line form).
archive_uris() {
  {
    { cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
      sed -n 's/^URIs:[[:space:]]*//p' | tr ' ' '\n'
    { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
      sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p'
  } | grep -v '^$' | awk '!seen[$0]++'
}

make_root() {
  local uris main security
  uris="$(archive_uris)"
  main="$(grep -v -- '-security' <<<"$uris" | head -n 1 || true)"
  security="$(grep -- '-security' <<<"$uris" | head -n 1 || true)"
  [ -n "$main" ] || { echo "deb13: no archive in this machine's apt sources" >&2; return 1; }
  command -v mmdebstrap >/dev/null || {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q mmdebstrap </dev/null
  }
  local sources=("deb $main trixie main" "deb $main trixie-updates main")
  [ -n "$security" ] && sources+=("deb $security trixie-security main")
  echo "deb13: making the Debian 13 root in $rootfs (a few minutes)"
  rm -rf "$rootfs" "$cache/packages.sha256"
  mmdebstrap --variant=apt --mode=root --quiet \
    --include="$(paste -sd, <<<"$list")" trixie "$rootfs" "${sources[@]}"
  echo "$hash" >"$cache/packages.sha256"
}

# One maker at a time; a second caller waits and then reuses what the first made.
exec 9>"$cache/lock"
flock 9
if [ "$(cat "$cache/packages.sha256" 2>/dev/null)" != "$hash" ] || [ ! -x "$rootfs/bin/sh" ]; then
  make_root
else
  echo "deb13: reusing $rootfs (package list unchanged)"
fi
flock -u 9

# Mounts made here vanish with the namespace; nothing is left mounted on the machine. The root
# is entered with pivot_root, not chroot: in a chroot the kernel refuses new user namespaces,
# and the engine's sandbox for an ordinary user is made of them.
exec unshare --mount --net --pid --fork --propagation private -- \
  env ROOTFS="$rootfs" SRC="$root" bash -c '
    set -e
    ip link set lo up
    mount --bind "$ROOTFS" "$ROOTFS"
    mount -t proc proc "$ROOTFS/proc"
    mount --rbind /dev "$ROOTFS/dev"
    mount -t sysfs sysfs "$ROOTFS/sys"
    mount -t tmpfs tmpfs "$ROOTFS/tmp"
    mkdir -p "$ROOTFS/src" "$ROOTFS/.host"
    mount --bind "$SRC" "$ROOTFS/src"
    cd "$ROOTFS"
    pivot_root . .host
    umount -l /.host
    cd /src
    exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
      CI="${CI:-}" "$@"' deb13 "$@"
