#!/usr/bin/env bash
# Checks a .deb as Debian would: lintian, with no error or warning (the project has no mail
# domain yet, so bogus-mail-host and its changelog twin may stay); and in its unpacked tree
# (never installed) the launcher entry, the AppStream metadata and the manual page.
# Usage: packaging/lint-deb.sh <file.deb>
set -euo pipefail
deb="${1:?usage: lint-deb.sh <file.deb>}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then echo "lint-deb: ok    $name"; else echo "lint-deb: FAIL  $name"; failed=1; fi
}

# lintian's own scratch files stay in ours (as an ordinary user it leaves some in /tmp).
mkdir "$dir/lintian"
check lintian env TMPDIR="$dir/lintian" lintian --fail-on error,warning \
  --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog "$deb"
dpkg -x "$deb" "$dir"
check "launcher entry" desktop-file-validate "$dir/usr/share/applications/lunvar.desktop"
check "AppStream metadata" appstreamcli validate --no-net \
  "$dir/usr/share/metainfo/local.lunvar.lunvar.metainfo.xml"
man_page() {
  local page="$dir/usr/share/man/man1/lunvar.1.gz" warnings
  [ -f "$page" ] || { echo "no manual page at /usr/share/man/man1/lunvar.1.gz"; return 1; }
  # man prints groff's complaints on stderr; a clean page prints none.
  warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}
check "manual page" man_page
exit "$failed"
