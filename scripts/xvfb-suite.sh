#!/usr/bin/env bash
# Runs a test binary on a private X server (Xvfb) with a window manager (openbox), on the xcb
# platform. Exit 77 (skipped) when either is not installed.
# Usage: xvfb-suite.sh PROGRAM [ARGS...]
set -euo pipefail
command -v Xvfb > /dev/null || { echo "xvfb-suite: Xvfb no está instalado (scripts/deps.sh)"; exit 77; }
command -v openbox > /dev/null || { echo "xvfb-suite: openbox no está instalado (scripts/deps.sh)"; exit 77; }
trabajo=$(mktemp -d "${TMPDIR:-/tmp}/velmora-xvfb.XXXXXX")
xvfb=""
wm=""
fin() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$trabajo"
}
trap fin EXIT
# Xvfb picks a free display and writes its number to the descriptor given.
exec 3> "$trabajo/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth /dev/null > "$trabajo/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$trabajo/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$trabajo/xvfb.log" >&2; echo "xvfb-suite: Xvfb no arranca" >&2; exit 1; }
  sleep 0.1
done
exec 3>&-
export DISPLAY=":$(tr -d '\n' < "$trabajo/display")"
export QT_QPA_PLATFORM=xcb
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  export XDG_RUNTIME_DIR="$trabajo/run"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
fi
openbox --sm-disable > "$trabajo/openbox.log" 2>&1 &
wm=$!
sleep 1
kill -0 "$wm" 2>/dev/null || { cat "$trabajo/openbox.log" >&2; echo "xvfb-suite: openbox no arranca" >&2; exit 1; }
"$@"
