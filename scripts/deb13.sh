#!/usr/bin/env bash
# Runs a command in a Debian 13 root, with this checkout at /src (the working folder), on a
# machine of another release:   scripts/deb13.sh COMMAND...
#                               scripts/deb13.sh --check   (can it run here? if not, why)
#                               scripts/deb13.sh --remove  (removes the roots not in use)
# (scripts/test.sh runs its Debian 13 leg so, into build-deb13/)
#
# With --backports first (scripts/deb13.sh --backports COMMAND..., likewise --check and
# --remove) the root is a second one, Debian 13 with trixie-backports enabled and Qt WebEngine
# taken from there (scripts/setup.sh --backports-pin says which packages), the rest from
# trixie; its cache is the first one's with "-backports" added (deb13-backports), and
# scripts/test.sh runs its third leg in it, into build-deb13-backports/. It keeps apt's package
# lists, so apt-cache policy inside shows where each package came from.
#
# The root is made with mmdebstrap from Debian's packages, from the archive this machine's own
# apt sources name, and kept in a cache folder outside the checkout, one root for each package
# list (scripts/setup.sh --list trixie --root) in a folder named by the list's hash, HASH/root:
# checkouts whose lists differ each use their own and leave the others alone. A command holds
# a shared lock on HASH/lock while it runs in the root; beyond the two roots used last ($keep),
# the others are removed once nobody holds theirs. The cache's root links to the root entered
# last, and packages.sha256 names its hash (the one root of older checkouts' scripts). The
# command runs in a private mount namespace with /proc, /dev and /sys, and in a network
# namespace that has only loopback: nothing it does can leave the machine.
#
# As root the cache is /var/cache/lunvar/deb13. As an ordinary user it is
# $XDG_CACHE_HOME/lunvar/deb13 (~/.cache/lunvar/deb13), and everything happens in a user
# namespace of the user's own: its uid 0 is the user, and uids 1-65536 are the user's range
# from /etc/subuid (gids likewise, /etc/subgid), set by uidmap's newuidmap and newgidmap. The
# root is made in it (mmdebstrap, unshare mode) and entered in it, so the command sees itself
# as root while the machine sees the user: what it writes in the checkout is the user's. For
# that the user needs a range of at least 65536 ids in both files (as root, with a range no one
# else holds: usermod --add-subuids 100000-165535 --add-subgids 100000-165535 USER; --check
# suggests a free one), the uidmap package, and unprivileged user namespaces
# (user.max_user_namespaces above 0, and kernel.unprivileged_userns_clone at 1 where it exists).
# LUNVAR_DEB13_CACHE moves the cache in both cases.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name=deb13 backports=0
if [ "${1:-}" = --backports ]; then
  name=deb13-backports backports=1
  shift
fi
[ $# -gt 0 ] || {
  echo "usage: deb13.sh [--backports] COMMAND... | --check | --remove" >&2
  exit 2
}

# The user's first range in /etc/subuid or /etc/subgid (by name or number): "START COUNT".
sub_range() {  # sub_range FILE
  local name uid
  name="$(id -un)" uid="$(id -u)"
  awk -F: -v n="$name" -v u="$uid" '($1 == n || $1 == u) && $3 > 0 { print $2, $3; exit }' \
    "$1" 2>/dev/null || true
}

# Why an ordinary user cannot make or enter the root here; nothing when they can.
user_obstacle() {
  local f range start
  for f in mmdebstrap newuidmap newgidmap; do
    command -v "$f" >/dev/null || {
      echo "$f is missing (as root: apt-get install mmdebstrap uidmap)"
      return
    }
  done
  for f in /etc/subuid /etc/subgid; do
    range="$(sub_range "$f")"
    if [ -z "$range" ] || [ "${range#* }" -lt 65536 ]; then
      # A range above every one already given out.
      start="$(cat /etc/subuid /etc/subgid 2>/dev/null |
        awk -F: 'BEGIN { m = 100000 } $2 + $3 > m { m = $2 + $3 } END { print m }')"
      range="$start-$((start + 65535))"
      echo "$(id -un) has no range of 65536 ids in $f (as root:" \
        "usermod --add-subuids $range --add-subgids $range $(id -un))"
      return
    fi
  done
  unshare --user true 2>/dev/null ||
    echo "this kernel refuses unprivileged user namespaces (user.max_user_namespaces," \
      "kernel.unprivileged_userns_clone)"
}

if [ "$(id -u)" -eq 0 ]; then
  user=0
  cache="${LUNVAR_DEB13_CACHE:-/var/cache/lunvar/deb13}"
else
  user=1
  obstacle="$(user_obstacle)"
  if [ -n "$obstacle" ]; then
    echo "$name: $obstacle" >&2
    exit 1
  fi
  cache="${LUNVAR_DEB13_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lunvar/deb13}"
fi
[ "$backports" = 1 ] && cache="$cache-backports"
[ "$1" = --check ] && exit 0
keep=2
mkdir -p "$cache"

# For an ordinary user, unshare's options for the user namespace described above, and the
# prefix that runs a command in it (none for root); mmdebstrap's mode goes with it. As a user,
# files of the range are removable only from inside the namespace.
userns=() inns=() mode=root
if [ "$user" = 1 ]; then
  read -r subuid _ <<<"$(sub_range /etc/subuid)"
  read -r subgid _ <<<"$(sub_range /etc/subgid)"
  userns=(--map-user=0 --map-users="$subuid,1,65536" --map-group=0 --map-groups="$subgid,1,65536")
  inns=(unshare "${userns[@]}")
  # As root of the namespace, mmdebstrap's unshare mode makes no user namespace of its own,
  # only the others, so the root's files are owned as they will be seen on entering.
  mode=unshare
fi

# The roots' folders (a hash each), the one entered last first.
roots_by_use() {
  local dir
  find "$cache" -mindepth 2 -maxdepth 2 -name lock -printf '%T@ %h\n' | sort -rn |
    while read -r _ dir; do
      if [[ "${dir##*/}" =~ ^[0-9a-f]{64}$ ]]; then echo "$dir"; fi
    done
}

# Removes a root's folder unless a command runs in it (its lock is held).
remove_root() {  # remove_root FOLDER
  (flock -xn 7 && "${inns[@]}" rm -rf "$1") 7>>"$1/lock"
}

# The cache's root and packages.sha256 name the root with this hash.
point_at() {  # point_at HASH
  [ "$(readlink "$cache/root" 2>/dev/null)" = "$1/root" ] && return
  ln -sfn "$1/root" "$cache/root.new"
  mv -Tf "$cache/root.new" "$cache/root"
  echo "$1" >"$cache/packages.sha256"
}

# A root of the layout with one root in the cache (or one an older checkout's script made
# since) moves into its hash's folder as it is; an unfinished one is removed.
adopt_root() {
  local old
  [ -d "$cache/root" ] && [ ! -L "$cache/root" ] || return 0
  old="$(cat "$cache/packages.sha256" 2>/dev/null || true)"
  if [[ "$old" =~ ^[0-9a-f]{64}$ ]] && [ ! -e "$cache/$old/ready" ] &&
    [ -x "$cache/root/bin/sh" ]; then
    echo "$name: moving $cache/root into $cache/$old/"
    "${inns[@]}" rm -rf "$cache/$old"
    mkdir "$cache/$old"
    mv "$cache/root" "$cache/$old/root"
    touch "$cache/$old/lock" "$cache/$old/ready"
    point_at "$old"
  else
    "${inns[@]}" rm -rf "$cache/root"
    rm -f "$cache/packages.sha256"
  fi
  rm -f "$cache/lunvar-backports"
}

# One maker at a time; a second caller waits and then reuses what the first made. Roots are
# moved, entered and removed under the same lock.
exec 9>"$cache/lock"
flock 9
adopt_root

if [ "$1" = --remove ]; then
  mapfile -t roots < <(roots_by_use)
  for dir in "${roots[@]}"; do
    if remove_root "$dir"; then
      echo "$name: removed $dir/root"
    else
      echo "$name: left $dir/root, a command runs in it"
    fi
  done
  [ -e "$cache/root" ] || rm -f "$cache/root" "$cache/packages.sha256"
  exit 0
fi

list="$(bash "$root/scripts/setup.sh" --list trixie --root | sort -u)"
# The backports root is remade when its pin changes too.
pin=""
[ "$backports" = 1 ] && pin="$(bash "$root/scripts/setup.sh" --backports-pin)"
hash="$(printf '%s\n' "$list" "$pin" | sed '/^$/d' | sha256sum | cut -d' ' -f1)"
dir="$cache/$hash"
rootfs="$dir/root"

make_root() {
  local uris main security
  uris="$(bash "$root/scripts/setup.sh" --archives)"
  main="$(grep -v -- '-security' <<<"$uris" | head -n 1 || true)"
  security="$(grep -- '-security' <<<"$uris" | head -n 1 || true)"
  [ -n "$main" ] || { echo "$name: no archive in this machine's apt sources" >&2; return 1; }
  command -v mmdebstrap >/dev/null || {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q mmdebstrap </dev/null
  }
  echo "$name: making the Debian 13 root in $rootfs (a few minutes)"
  "${inns[@]}" rm -rf "$dir"
  mkdir "$dir"
  touch "$dir/lock"
  local sources=("deb $main trixie main" "deb $main trixie-updates main")
  [ -n "$security" ] && sources+=("deb $security trixie-security main")
  # Backports: the suite, and the pin that takes Qt WebEngine from it, in place before the
  # packages are chosen; the package lists stay for apt-cache policy.
  local extra=()
  if [ "$backports" = 1 ]; then
    sources+=("deb $main trixie-backports main")
    printf '%s\n' "$pin" >"$dir/lunvar-backports"
    extra=(--skip=cleanup/apt/lists
      --setup-hook="copy-in $dir/lunvar-backports /etc/apt/preferences.d")
  fi
  "${inns[@]}" mmdebstrap --variant=apt --mode="$mode" --quiet "${extra[@]}" \
    --include="$(paste -sd, <<<"$list")" trixie "$rootfs" "${sources[@]}"
  touch "$dir/ready"
}

if [ ! -e "$dir/ready" ]; then
  make_root
else
  echo "$name: reusing $rootfs (package list unchanged)"
fi
# Held by the command until it ends; the lock file's time says when the root was last entered.
exec 8>>"$dir/lock"
flock -s 8
touch "$dir/lock"
point_at "$hash"
# Roots of other lists: an unfinished one, and those beyond the $keep used last, unless in use.
kept=1
mapfile -t roots < <(roots_by_use)
for other in "${roots[@]}"; do
  [ "$other" != "$dir" ] || continue
  if [ -e "$other/ready" ] && [ "$kept" -lt "$keep" ]; then
    kept=$((kept + 1))
  elif remove_root "$other"; then
    echo "$name: removed $other/root (another package list's, not used lately)"
  fi
done
exec 9>&-

# Mounts made here vanish with the namespace; nothing is left mounted on the machine. The root
# is entered with pivot_root, not chroot: in a chroot the kernel refuses new user namespaces,
# and the engine's sandbox for an ordinary user is made of them.
exec unshare "${userns[@]}" --mount --net --pid --fork --propagation private -- \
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
      CI="${CI:-}" "$@"' "$name" "$@"
