#!/usr/bin/env bash
# Installs what is missing, builds (Release), starts the demo backend and runs the app:
# - on a machine with a display: a window at the login screen, the demo logins printed beside it;
# - without one: the resident's journey headless (log in, privacy statement, dwelling overview,
#   bathroom, choices, undo, a question, order preview, save, order), a line per step and a picture
#   per step in the data directory, then where they are;
# - with arguments: the app with those arguments against the demo backend.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BIN=build/release
ROOT=$PWD
APP="$ROOT/$BIN/src/app/tralvo"
DATA=${TRALVO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tralvo}
mkdir -p "$DATA"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# start_backend DATABASE LOG: the demo backend on the app's environment "Lokaal"; a database that
# does not exist yet is seeded first. Ready when it prints its address.
start_backend() {
  "$BIN/devserver/tralvo-devserver" --db "$1" --print-logins >"$2" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 300); do
    grep -q "listening on" "$2" 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || { cat "$2"; echo "The demo backend did not start." >&2; exit 1; }
    sleep 0.1
  done
  cat "$2"
  echo "The demo backend did not start within 30 s." >&2
  exit 1
}

# The headless tour: the resident's journey on a freshly seeded backend (so that it can order
# again on every run), its steps as lines, its pictures in $DATA/journey.
tour() {
  local out="$DATA/journey"
  rm -rf "$out"
  mkdir -p "$out"
  start_backend "$out/devserver.sqlite" "$out/devserver.log"
  echo "== The resident's journey, headless (every step a line, every step a picture)"
  local status=0 part
  # Two parts on the one backend: the first dwelling from the login to a saved bathroom and an
  # answered question, then a nearly finished dwelling to the order through the disclaimer.
  for part in journey-resident journey-resident-order; do
    (cd "$out" && "$APP" --headless --data-dir "$out/app-data" --environment Lokaal \
        --script "$ROOT/assets/scripts/$part.script" >"$out/$part.log" 2>&1) || status=$?
    # The steps, the pictures and the closing summary; everything else stays in the log.
    grep -E '\[script\]|Screenshot saved|Ran [0-9]+ frames|\[error\]' "$out/$part.log" |
      sed -e 's/^\[info\] \[script\] /  /' -e "s|^\[info\] Screenshot saved: |    picture: $out/|" \
        -e 's/^\[info\] Ran /  Ran /' || true
    [ "$status" -eq 0 ] || break
  done
  echo "== The pictures of every step are in $out (journey-*.png), the whole logs in $out/*.log"
  return $status
}

if [ $# -gt 0 ]; then
  start_backend "$DATA/devserver.sqlite" "$DATA/devserver.log"
  cat "$DATA/devserver.log"
  "$APP" --data-dir "$DATA" --environment Lokaal "$@"
  exit $?
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  start_backend "$DATA/devserver.sqlite" "$DATA/devserver.log"
  cat "$DATA/devserver.log"
  echo "== Tralvo opens in a window at the login screen; log in with one of the demo logins above."
  status=0
  "$APP" --data-dir "$DATA" --environment Lokaal 2>&1 | tee "$DATA/window.log" || status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ] && grep -q "No window:" "$DATA/window.log"; then
    echo "== No window could be opened here; the headless tour instead."
    cleanup
    server_pid=""
    tour
    exit $?
  fi
  exit "$status"
fi
tour
