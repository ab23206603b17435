#!/usr/bin/env bash
# Installs what is missing, builds, creates the embedded demo database when absent and starts Velmora.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
build=${VELMORA_BUILD:-$top/build}
export VELMORA_HOME=${VELMORA_HOME:-$HOME/.local/share/velmora}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/velmora-runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
if [ -x "$build/tools/velmora-demo" ]; then
  "$build/tools/velmora-demo" --ensure
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No hay pantalla: Velmora se ejecuta en una pantalla virtual (Xvfb) sin ventanas visibles; pulse Ctrl+C para detenerla." >&2
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$build/apps/velmora/velmora"
fi
exec "$build/apps/velmora/velmora"
