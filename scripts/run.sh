#!/usr/bin/env bash
# Installs what is missing, builds (Release), starts the demo backend when it is built, and runs the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BIN=build/release
DATA=${TRALVO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tralvo}
mkdir -p "$DATA"
server_pid=""
if [ -x "$BIN/devserver/tralvo-devserver" ]; then
  "$BIN/devserver/tralvo-devserver" --db "$DATA/devserver.sqlite" --print-logins &
  server_pid=$!
  trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null' EXIT
  sleep 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$BIN/src/app/tralvo" --data-dir "$DATA" "$@"
else
  "$BIN/src/app/tralvo" --headless --data-dir "$DATA" --seconds 3 "$@"
fi
