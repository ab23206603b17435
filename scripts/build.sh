#!/usr/bin/env bash
# Configures and builds into ./build (Ninja + ccache).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_BUILD:-$top/build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the checkout, so several checkouts of the project share one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# Configured on every build: folders gather their sources from list files, and new Qt classes
# must reach the meta-object compiler's list before the build starts.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${VELMORA_BUILD_TYPE:-RelWithDebInfo} \
    -DVELMORA_SANITIZE=${VELMORA_SANITIZE:-} > /dev/null
else
  cmake "$build" > /dev/null
fi
# CMake's Ninja rules do not rerun the meta-object compiler when a target gains a source file
# after its first build: drop the stamp of every target whose settings are newer than it.
while IFS= read -r info; do
  dir=$(dirname "$(dirname "$(dirname "$info")")")
  target=$(basename "$(dirname "$info")" .dir)
  stamp="$dir/$target/timestamp"
  if [ -f "$stamp" ] && [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
done < <(find "$build" -path '*_autogen.dir/AutogenInfo.json' 2>/dev/null)
cmake --build "$build" -- -j"${VELMORA_JOBS:-$(nproc)}" "$@"
