#!/usr/bin/env bash
# Builds the game (Release) and runs it on DATA_DIR, or on the sample game when none is given:
# ./run.sh [--verbose] [DATA_DIR].
# Without a display the game runs headless. The project's tools are built beside the game.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/tools/install-deps.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
cmake --build "$build" --target PlayerI1 PackArchive MakeNameTable EncipherScript ConvertContent WriteScriptApi
# Options (--verbose) go to the game; the first other argument is the data folder.
options=()
data=""
for arg in "$@"; do
  case "$arg" in
    --*) options+=("$arg") ;;
    *) [[ -z "$data" ]] && data="$arg" ;;
  esac
done
exec "$build/Contents/MacOS/PlayerI1" "${options[@]}" "${data:-$top/sample}"
