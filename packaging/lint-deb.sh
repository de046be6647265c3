#!/usr/bin/env bash
# Checks a .deb as Debian would: lintian, with no error or warning (the project has no mail
# domain yet, so bogus-mail-host and its changelog twin may stay); and in its unpacked tree
# (never installed) the launcher entry, the AppStream metadata, the manual page, and the
# program's hardening as Debian's own packages have it (readelf and objdump, from binutils).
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
# What dpkg-buildflags' hardening leaves in the executable: a PIE, stack protector calls, a
# read-only GOT bound at start (relro, now), and -fcf-protection's endbr64 at the entry of
# functions (about two for every return; without it, the C library's start files' few). The
# ELF note of CET stays off: Debian's start files carry none, so no executable linked there
# has it. Stack clash protection leaves no mark, and the program has no fortifiable libc calls.
hardening() {
  local exe="$dir/usr/bin/lunvar" missing=() header syms segments dynamic code
  header="$(readelf -hW "$exe")" syms="$(readelf --dyn-syms -W "$exe")"
  segments="$(readelf -lW "$exe")" dynamic="$(readelf -dW "$exe")"
  code="$(objdump -d --no-show-raw-insn "$exe")"
  grep -q 'Type:[[:space:]]*DYN' <<<"$header" || missing+=(pie)
  grep -q '__stack_chk_fail' <<<"$syms" || missing+=(stack-protector)
  grep -q 'GNU_RELRO' <<<"$segments" || missing+=(relro)
  grep -Eq '\(BIND_NOW\)|\(FLAGS_1\).*NOW' <<<"$dynamic" || missing+=(bindnow)
  [ "$(grep -c endbr64 <<<"$code")" -ge $(($(grep -cE '\sret\s*$' <<<"$code") / 2)) ] ||
    missing+=(cf-protection)
  [ ${#missing[@]} -eq 0 ] || { echo "not hardened: ${missing[*]}"; return 1; }
}
check "hardening" hardening
exit "$failed"
