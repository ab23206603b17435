#!/usr/bin/env bash
# Builds the Debian package of Velmora (build/paquete/velmora_<version>_<arch>.deb): installs what
# is missing, builds the programs, the accounting library and the demo tool (not the tests), and
# packs the installed layout under /usr with CPack. docs/instalacion.md describes the package.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
build=${VELMORA_BUILD:-$top/build}
"$top/scripts/build.sh" $(grep -vE '^\s*(#|$)' "$top/scripts/run-targets.txt")
rm -f "$build"/paquete/velmora_*.deb
(cd "$build" && cpack -G DEB --config CPackConfig.cmake > "$build/paquete.log" 2>&1) || {
  cat "$build/paquete.log" >&2
  exit 1
}
ls "$build"/paquete/velmora_*.deb
