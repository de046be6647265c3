#!/usr/bin/env bash
# Brings res/translations/lunvar_zh_CN.ts up to date with the texts in src/ (Qt's lupdate): new
# texts come in untranslated, texts gone from the code go. Translate the new ones with Qt
# Linguist (linguist) or in the file itself; CMake builds the .qm from it.
#   update-translations.sh           update the file
#   update-translations.sh --check   change nothing; fail if a text of src/ has no translation
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ts="$root/res/translations/lunvar_zh_CN.ts"
lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || lupdate="$(command -v lupdate6 || command -v lupdate)"
update() {  # update TS_FILE
  "$lupdate" -silent -no-obsolete -locations none -source-language en -target-language zh_CN \
    "$root/src" -ts "$1"
}
if [ "${1:-}" != "--check" ]; then
  update "$ts"
  exit 0
fi
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cp "$ts" "$dir/check.ts"
update "$dir/check.ts"
if grep -q 'type="unfinished"' "$dir/check.ts"; then
  echo "translations: texts without a Simplified Chinese translation (run" \
    "scripts/update-translations.sh and translate them in $ts):" >&2
  grep -B2 'type="unfinished"' "$dir/check.ts" | grep '<source>' >&2
  exit 1
fi
echo "translations: every text of src/ has a Simplified Chinese translation"
