#!/usr/bin/env bash
# Sets up, builds and starts lunvar. With no address it opens the bundled demo page,
# served on 127.0.0.1 for as long as lunvar runs.
#   LUNVAR_FAKE_MEDIA=1  use the engine's fake camera and microphone (and allow WebRTC on loopback)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if [ -z "${DISPLAY:-}" ]; then
  echo "run: DISPLAY is not set; lunvar needs an X display (for example: Xvfb :77 & DISPLAY=:77 $0)" >&2
  exit 2
fi

bash scripts/build.sh

if [ "${LUNVAR_FAKE_MEDIA:-}" = "1" ]; then
  # Test mode, often in a loopback-only network namespace: the engine leaves loopback out of
  # WebRTC's networks unless told, and the demo's local call would then find no route.
  export QTWEBENGINE_CHROMIUM_FLAGS="--use-fake-device-for-media-stream --allow-loopback-in-peer-connection${QTWEBENGINE_CHROMIUM_FLAGS:+ $QTWEBENGINE_CHROMIUM_FLAGS}"
fi

if [ $# -ge 1 ]; then
  exec "$root/build/lunvar" "$1"
fi

tmp="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

/usr/bin/python3 scripts/demo-server.py --port-file "$tmp/port" --parent $$ &
server=$!
for _ in $(seq 100); do
  [ -s "$tmp/port" ] && break
  kill -0 "$server" 2>/dev/null || { echo "run: the demo page server did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$tmp/port" ] || { echo "run: the demo page server did not start" >&2; exit 1; }
address="http://127.0.0.1:$(cat "$tmp/port")/room/demo-12345?u=1"
echo "run: demo page at $address"

"$root/build/lunvar" "$address" &
app=$!
# Pass a stop request on to lunvar, which then closes like the window's close button.
interrupted=0
trap 'interrupted=1; kill -TERM "$app" 2>/dev/null || true' TERM INT HUP
while :; do
  interrupted=0
  status=0
  wait "$app" || status=$?
  # A trapped signal cuts wait short; wait again for lunvar's own exit status.
  [ "$interrupted" = 1 ] || break
done
exit "$status"
