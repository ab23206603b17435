#!/usr/bin/env bash
# Builds every libFuzzer target with clang (-fsanitize=fuzzer,address,undefined) into
# ./build-fuzz and runs each for SECONDS (default 300) over its corpus in the repository.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET ...]   (default: every target named in */fuzz/*.cmake)
# A target's seeds are <folder>/fuzz/<target>.corpus (or the folder's fuzz/corpus) and the folders
# listed in <folder>/fuzz/<target>.seeds (one a line, relative to the repository; "../shared/..."
# beside it, skipped when absent), its dictionary <target>.dict or <name without _fuzz>.dict when
# there is one; new inputs go to build-fuzz/corpus/<target>, crashes to
# build-fuzz/artifacts/<target>/. Exit status is not zero when a target crashed, leaked, timed out
# or met undefined behaviour (UBSan stops at the first finding).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_FUZZ_BUILD:-$top/build-fuzz}
segundos=${1:-300}
[ $# -gt 0 ] && shift
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# A finding of either sanitizer ends the run with its stack (built with -fno-sanitize-recover too).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}

declare -A carpeta
while IFS= read -r lista; do
  for t in $(sed -n 's/^ *velmora_fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' "$lista"); do carpeta[$t]=$(dirname "$lista"); done
done < <(find "$top" -path "$build" -prune -o -path "$top/build" -prune -o -path '*/fuzz/*.cmake' -print | sort)
objetivos=("$@")
[ ${#objetivos[@]} -eq 0 ] && objetivos=($(printf '%s\n' "${!carpeta[@]}" | sort))

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON > /dev/null
else
  cmake "$build" > /dev/null
fi
cmake --build "$build" -- -j"${VELMORA_JOBS:-$(nproc)}" "${objetivos[@]}"

fallos=()
for t in "${objetivos[@]}"; do
  dir=${carpeta[$t]:-}
  [ -n "$dir" ] || { echo "fuzz.sh: no fuzz target $t" >&2; exit 2; }
  exe=$(find "$build" -type f -name "$t" -perm -u+x | head -1)
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  opciones=(-max_total_time="$segundos" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1
            -artifact_prefix="$build/artifacts/$t/")
  for d in "$dir/$t.dict" "$dir/${t%_fuzz}.dict"; do
    if [ -f "$d" ]; then opciones+=(-dict="$d"); break; fi
  done
  corpus=("$build/corpus/$t")
  if [ -d "$dir/$t.corpus" ]; then corpus+=("$dir/$t.corpus")
  elif [ -d "$dir/corpus" ]; then corpus+=("$dir/corpus"); fi
  if [ -f "$dir/$t.seeds" ]; then
    while IFS= read -r semilla; do
      semilla=${semilla%%#*}
      semilla=$(echo "$semilla" | xargs)
      [ -n "$semilla" ] || continue
      if [ -d "$top/$semilla" ]; then corpus+=("$top/$semilla")
      else echo "fuzz.sh: $t: no seed folder $semilla, left out" >&2; fi
    done < "$dir/$t.seeds"
  fi
  echo "== $t: $segundos s, seeds: ${corpus[*]:1}"
  if ! (cd "$build/artifacts/$t" && "$exe" "${opciones[@]}" "${corpus[@]}" > "$build/artifacts/$t/salida.log" 2>&1); then
    fallos+=("$t")
    tail -40 "$build/artifacts/$t/salida.log" >&2
  else
    grep -E '^stat::number_of_executed_units' "$build/artifacts/$t/salida.log" || true
  fi
done
if [ ${#fallos[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${fallos[*]}" >&2
  exit 1
fi
echo "fuzz.sh: every target ran $segundos s clean"
