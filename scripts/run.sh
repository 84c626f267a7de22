#!/usr/bin/env bash
# Installs what is missing, builds (Release), starts the demo backend with a seeded database in
# the data directory, and runs the app: in a window when there is a display, otherwise a headless
# demo that logs a resident in, fills the catalogue and saves pictures of what the app shows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BIN=build/release
DATA=${TRALVO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tralvo}
mkdir -p "$DATA"
LOG="$DATA/devserver.log"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
"$BIN/devserver/tralvo-devserver" --db "$DATA/devserver.sqlite" --print-logins >"$LOG" 2>&1 &
server_pid=$!
# Ready when it prints its address (a first start seeds the database first).
for _ in $(seq 1 300); do
  grep -q "listening on" "$LOG" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$LOG"; echo "The demo backend did not start." >&2; exit 1; }
  sleep 0.1
done
cat "$LOG"
ROOT=$PWD
APP="$ROOT/$BIN/src/app/tralvo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ $# -eq 0 ]; then
  "$APP" --data-dir "$DATA" --environment Lokaal
  exit $?
fi
if [ $# -gt 0 ]; then
  "$APP" --data-dir "$DATA" --environment Lokaal "$@"
  exit $?
fi
echo "== Headless demo: resident 1011AB 12 logs in and the catalogue fills"
TRALVO_PIN=2468 "$APP" --headless --data-dir "$DATA" --environment Lokaal --login-resident 1011AB 12
echo "== Headless demo: a message, a notification and the loader"
"$APP" --headless --data-dir "$DATA" --demo-messages --frames 120 --screenshot "$DATA/demo-messages.png"
echo "== Headless demo: the room behind the login, turned and zoomed by scripted gestures"
(cd "$DATA" && "$APP" --headless --data-dir "$DATA" --script "$ROOT/assets/scripts/demo.script")
echo "Pictures of the demo in $DATA: demo-messages.png demo-room.png demo-room-turned.png demo-room-zoomed.png"
