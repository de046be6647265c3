#!/usr/bin/env bash
# Unpacks a .deb into a temporary folder (never installs it) and prints its fields and tree.
# Usage: packaging/check-deb.sh <file.deb> [--keep]   (--keep leaves the folder and prints it)
set -euo pipefail
deb="${1:?usage: check-deb.sh <file.deb> [--keep]}"
keep="${2:-}"
[ -f "$deb" ] || { echo "check-deb: no such file: $deb" >&2; exit 1; }

dir="$(mktemp -d)"
[ "$keep" = "--keep" ] || trap 'rm -rf "$dir"' EXIT

dpkg-deb -I "$deb"
dpkg -x "$deb" "$dir"
echo
echo "unpacked into $dir:"
# find, not tree: it is there on every Debian machine.
(cd "$dir" && find . -mindepth 1 | sort | while read -r path; do
  stat -c '%A %8s %n' "$path"
done)
[ "$keep" = "--keep" ] && echo "kept: $dir"
exit 0
