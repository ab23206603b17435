#!/usr/bin/env bash
# Runs every test program of the build once whole, each in one process, several side by side:
# a test that leaves state behind for the next one of its program fails here, never in CTest's
# one-test-per-process runs. The programs and their working folders are read from CTest; a
# program CTest runs only through the private Firebird server (its tests end in ".server") runs
# against one started for this pass.
#   test-binaries.sh [BUILD]     (BUILD: the build folder, by default the current one)
# VELMORA_JOBS: programs run at once (by default the processors); VELMORA_SHUFFLE=SEED runs each
# program's tests in the order gtest draws from SEED instead of the declared one. A program's
# output is kept in BUILD/Testing/enteros/NAME.log; the run fails when any program fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-.}" && pwd)
cd "$build"
out="$build/Testing/enteros"
rm -rf "$out"
mkdir -p "$out"

# "server|embedded <TAB> program <TAB> working folder", one line per program.
ctest --show-only=json-v1 >"$out/ctest.json"
python3 - "$out/ctest.json" >"$out/programs.txt" <<'EOF'
import json, sys
tests = json.load(open(sys.argv[1]))["tests"]
seen = {}
for t in tests:
    cmd = t.get("command") or []
    if len(cmd) < 2 or not any(a.startswith("--gtest_filter=") for a in cmd[1:]):
        continue  # not a discovered gtest case
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    server = any(e.startswith("VELMORA_TEST_SERVER=") for e in env)
    wd = props.get("WORKING_DIRECTORY", ".")
    prev = seen.get(cmd[0])
    # A program with an embedded variant runs embedded.
    if prev is None or (prev[0] and not server):
        seen[cmd[0]] = (server, wd)
for prog, (server, wd) in sorted(seen.items()):
    print(f"{'server' if server else 'embedded'}\t{prog}\t{wd}")
EOF

server_dir="$out/servidor"
if grep -q '^server' "$out/programs.txt"; then
  bash "$top/scripts/test-firebird-server.sh" start "$server_dir" $$
  trap 'bash "$top/scripts/test-firebird-server.sh" stop "$server_dir" || true' EXIT
fi

export QT_QPA_PLATFORM=offscreen
export VELMORA_ENTEROS_OUT="$out" VELMORA_ENTEROS_SERVER="$server_dir"
shuffle=()
[ -n "${VELMORA_SHUFFLE:-}" ] && shuffle=(--gtest_shuffle "--gtest_random_seed=$VELMORA_SHUFFLE")
export VELMORA_ENTEROS_ARGS="${shuffle[*]:-}"

# One program: runs it whole in its folder; prints a line of its result.
run_one() {
  local kind=$1 prog=$2 wd=$3 name log rc=0
  name=$(basename "$prog")
  log="$VELMORA_ENTEROS_OUT/$name.log"
  # shellcheck disable=SC2086
  if [ "$kind" = server ]; then
    (cd "$wd" && VELMORA_TEST_SERVER="$VELMORA_ENTEROS_SERVER" timeout 900 "$prog" $VELMORA_ENTEROS_ARGS) >"$log" 2>&1 || rc=$?
  else
    (cd "$wd" && timeout 900 "$prog" $VELMORA_ENTEROS_ARGS) >"$log" 2>&1 || rc=$?
  fi
  if [ "$rc" -eq 0 ]; then
    echo "ok     $name"
  else
    echo "FALLO  $name (código $rc; $log)"
    grep -E '^\[  FAILED  \]' "$log" | sort -u | sed 's/^/         /' || true
    return 1
  fi
}
export -f run_one

rc=0
tr '\t' '\n' <"$out/programs.txt" | tr '\n' '\0' \
  | xargs -0 -n3 -P"${VELMORA_JOBS:-$(nproc)}" bash -c 'run_one "$@"' _ || rc=$?
total=$(wc -l <"$out/programs.txt")
if [ "$rc" -ne 0 ]; then
  echo "== Programas de prueba enteros: alguno falla (de $total; registros en $out)"
  exit 1
fi
echo "== Programas de prueba enteros: los $total pasan"
