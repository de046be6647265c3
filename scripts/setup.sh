#!/usr/bin/env bash
# Installs what building, running and testing lunvar need on Debian 12 or 13; only what is
# missing. The release comes from /etc/os-release.
#   setup.sh                          install what this machine lacks
#   setup.sh --list CODENAME [--root] print a release's package list (--root: the Debian 13
#                                     root of scripts/test.sh, which neither fuzzes nor
#                                     builds sanitized, and where bench/ runs too)
#   setup.sh --backports              on Debian 13: enable trixie-backports and take Qt
#                                     WebEngine (6.10) from there, the rest from trixie
#   setup.sh --backports-pin          print the apt pin that does the latter
#   setup.sh --archives               print the archive addresses of this machine's apt sources
set -euo pipefail

# What both releases call by the same name. Qt's translation tools build the program's
# translations; Qt's own translations and a CJK font are what the package depends on or uses.
common=(
  build-essential cmake ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  libgl-dev
  libgtest-dev googletest
  xvfb xauth x11-utils xdotool openbox wmctrl dbus fonts-dejavu-core
  iproute2 util-linux mount openssl
  python3 python3-pytest python3-pytest-rerunfailures python3-pytest-xdist python3-dbus python3-gi
  lintian appstream desktop-file-utils man-db
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n fonts-noto-cjk
)

# What differs: pkg-config became pkgconf; the clang runtime follows clang's version. Debian 12
# also makes and enters scripts/deb13.sh's Debian 13 root: mmdebstrap, and for an ordinary user
# uidmap (newuidmap, newgidmap). Debian 12's libproxy reads GNOME's proxy setting through a
# plugin (Debian 13's by itself), which the tests of that setting need.
release_packages() {  # release_packages CODENAME ROOT(0|1)
  local fuzz=()
  case "$1" in
    bookworm)
      printf '%s\n' pkg-config mmdebstrap uidmap libproxy1-plugin-gsettings
      fuzz=(clang libclang-rt-14-dev)
      ;;
    trixie) printf '%s\n' pkgconf; fuzz=(clang libclang-rt-19-dev) ;;
    *)
      echo "setup: Debian 12 (bookworm) or 13 (trixie) only, not '$1'" >&2
      return 1
      ;;
  esac
  printf '%s\n' "${common[@]}"
  # The Debian 13 root also packs and screenshots: imagemagick is only needed there and
  # natively on Debian 13, where the README's screenshot is taken.
  [ "$1" = trixie ] && printf '%s\n' imagemagick
  # The root has no network once entered, so it also holds what bench/run.sh would install:
  # the browser it compares with and the sound server a desktop has (PipeWire).
  # The clipboard tests read the X clipboard with xclip; in the root they read it through libX11.
  if [ "$2" = 1 ]; then
    printf '%s\n' chromium libqt6webenginecore6-bin pipewire pipewire-pulse wireplumber \
      pulseaudio-utils
  else
    printf '%s\n' "${fuzz[@]}" xclip
  fi
}

# Backports are never taken by default (priority 100): this pin raises every package built
# from Qt WebEngine's source to trixie's own priority, so the newer, backported one wins.
# 6.10 there is built against trixie's Qt 6.8 base and needs nothing else from backports.
backports_pin() {
  printf '%s\n' "Package: src:qt6-webengine" "Pin: release n=trixie-backports" "Pin-Priority: 500"
}

# The archives' addresses from the machine's own sources (deb822 or one-line form).
archive_uris() {
  {
    { cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
      sed -n 's/^URIs:[[:space:]]*//p' | tr ' ' '\n'
    { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
      sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p'
  } | grep -v '^$' | awk '!seen[$0]++'
}

case "${1:-}" in
  --backports-pin) backports_pin; exit 0 ;;
  --archives) archive_uris; exit 0 ;;
esac

if [ "${1:-}" = "--list" ]; then
  release_packages "${2:?usage: setup.sh --list CODENAME [--root]}" \
    "$([ "${3:-}" = "--root" ] && echo 1 || echo 0)"
  exit 0
fi

codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
# Inside scripts/test.sh's Debian 13 roots (no network there) only the root's list applies.
case "${LUNVAR_LEG:-}" in deb13 | deb13-backports) in_root=1 ;; *) in_root=0 ;; esac
mapfile -t packages < <(release_packages "$codename" "$in_root")

# Debian 13 with Qt WebEngine from trixie-backports: the suite (from the machine's own archive),
# the pin, and the engine's installed packages moved to it along with what is missing.
backports=0
if [ "${1:-}" = "--backports" ]; then
  [ "$codename" = trixie ] || { echo "setup: --backports is for Debian 13 (trixie)" >&2; exit 1; }
  [ "$(id -u)" -eq 0 ] || { echo "setup: --backports needs root (sudo $0 --backports)" >&2; exit 1; }
  backports=1
  sources="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null || true)"
  if ! grep -v '^[[:space:]]*#' <<<"$sources" | grep -q 'trixie-backports'; then
    archive="$(archive_uris | grep -v -- '-security' | head -n 1 || true)"
    [ -n "$archive" ] || { echo "setup: no archive in this machine's apt sources" >&2; exit 1; }
    printf '%s\n' "Types: deb" "URIs: $archive" "Suites: trixie-backports" "Components: main" \
      "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
      >/etc/apt/sources.list.d/lunvar-backports.sources
  fi
  backports_pin >/etc/apt/preferences.d/lunvar-backports
fi

missing=()
for p in "${packages[@]}"; do
  # Multi-arch packages may print one line per architecture; any installed one will do.
  if ! dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done

# The engine's packages already installed are moved to backports too (apt installs the
# candidate, now the backported version).
[ "$backports" = 1 ] && mapfile -t -O "${#missing[@]}" missing < <(dpkg-query -W \
  -f='${db:Status-Status} ${binary:Package} ${source:Package}\n' 2>/dev/null |
  awk '$1 == "installed" && $3 == "qt6-webengine" { print $2 }')

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present ($codename)"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}" >&2
  echo "setup: install them as root with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]} ($codename)"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q </dev/null
# Recommends stay on: the engine and the X server rely on some of them at run time.
apt-get install -y -q "${missing[@]}" </dev/null
