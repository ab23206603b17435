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
# Each test program once whole, in one process, several side by side: a test that leaves state
# behind for the next one fails here (scripts/test-binaries.sh). Only on a whole run;
# VELMORA_ENTEROS=0 leaves it out.
if [ $# -eq 0 ] && [ "${VELMORA_ENTEROS:-1}" != 0 ]; then
  echo "== Programas de prueba enteros"
  bash "$top/scripts/test-binaries.sh" "$build"
fi
# The tests whose results depend on the day (label "fecha", cmake/date-sensitive-tests.txt) again,
# with the clock of every process (the embedded engine's too) moved by faketime to the days that
# matter: the turn of the year, a leap day, and the two nights the clocks change in Spain. The
# monotonic clocks stay real (timers and timeouts measure real time). Only on a whole run;
# VELMORA_FECHAS=0 leaves them out.
if [ $# -eq 0 ] && [ "${VELMORA_FECHAS:-1}" != 0 ]; then
  for dia in "2026-12-31 23:59:00" "2027-01-01 00:01:00" "2028-02-29 12:00:00" \
             "2027-03-28 00:59:00 UTC" "2027-10-31 00:59:00 UTC"; do
    echo "== Pruebas con fecha: $dia (Europe/Madrid)"
    FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=Europe/Madrid faketime "$dia" ctest --output-on-failure -j"${VELMORA_JOBS:-$(nproc)}" -L fecha -E '\.server$'
  done
fi
# The program as shipped: the Debian package built, then the installed prefix and the unpacked
# package checked with the build tree moved out of reach (scripts/check-install.sh). Only on a
# whole run; VELMORA_INSTALACION=0 leaves it out.
if [ $# -eq 0 ] && [ "${VELMORA_INSTALACION:-1}" != 0 ]; then
  echo "== El programa tal como se instala"
  bash "$top/scripts/package.sh"
  bash "$top/scripts/check-install.sh"
fi
