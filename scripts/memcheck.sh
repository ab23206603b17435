#!/usr/bin/env bash
# Runs one test program under valgrind's memcheck and fails when it reports an invalid read, an
# invalid write or an invalid free (the report is kept beside the build as memcheck-<name>.log).
#   bash scripts/memcheck.sh build/apps/velmora/velmora_aceptacion_tests [gtest filter]
set -euo pipefail
[ $# -ge 1 ] || { echo "uso: $0 <programa de pruebas> [filtro de gtest]" >&2; exit 2; }
prog=$(realpath "$1")
filtro=${2:-*}
log="$(dirname "$prog")/memcheck-$(basename "$prog").log"
# Files a test writes into its working folder go to a folder of its own.
cd "$(mktemp -d)"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The regular-expression JIT reads strings with wide loads past their end by design, which
# valgrind cannot tell from a fault; it is interpreted instead under the check.
export QT_ENABLE_REGEXP_JIT=${QT_ENABLE_REGEXP_JIT:-0}
# Every step runs many times slower: the acceptance suite waits longer for a window to end.
export VELMORA_ACEPTACION_ESPERA=${VELMORA_ACEPTACION_ESPERA:-900}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
fi
set +e
valgrind --tool=memcheck --error-limit=no --num-callers=30 --log-file="$log" \
  "$prog" --gtest_filter="$filtro"
rc=$?
set -e
faltas=$(grep -cE "Invalid (read|write|free)|Mismatched free" "$log" || true)
echo "memcheck: $faltas lecturas o escrituras no válidas (informe: $log); las pruebas acabaron con $rc"
[ "$faltas" -eq 0 ] && [ "$rc" -eq 0 ]
