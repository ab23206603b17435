#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
build=${VELMORA_BUILD:-$top/build}
cd "$build"
export QT_QPA_PLATFORM=offscreen
# A private runtime folder when the session has none (Qt and the single-instance marker use it).
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$build/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
ctest --output-on-failure -j"${VELMORA_JOBS:-$(nproc)}" "$@"
