#!/usr/bin/env bash
# Installs what is missing, builds the programs, the accounting library and the demo tool (not the
# tests), installs them into a local prefix (build/instalado, the layout of an installed system),
# creates the demo company with its accounting when there is none and starts Velmora from there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
build=${VELMORA_BUILD:-$top/build}
prefix=${VELMORA_PREFIX:-$build/instalado}
"$top/scripts/build.sh" $(grep -vE '^\s*(#|$)' "$top/scripts/run-targets.txt")
cmake --install "$build" --prefix "$prefix" > /dev/null
export VELMORA_HOME=${VELMORA_HOME:-$HOME/.local/share/velmora}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/velmora-runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
"$prefix/bin/velmora-demo" --ensure
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No hay pantalla: Velmora se ejecuta en una pantalla virtual (Xvfb) sin ventanas visibles; pulse Ctrl+C para detenerla." >&2
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$prefix/bin/velmora"
fi
exec "$prefix/bin/velmora"
