#!/usr/bin/env bash
# Builds the game (Release) and runs it on DATA_DIR, or on the sample game when none is given:
# ./run.sh [--verbose] [DATA_DIR].
# Without a display the game runs headless. The project's tools are built beside the game.
# A command line it does not understand (and --help) prints the usage before anything is built.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)

usage() {
  echo "usage: run.sh [--verbose] [DATA_DIR]"
  echo "Builds the game (Release, in build/release) and plays the game folder DATA_DIR;"
  echo "without DATA_DIR the sample game (sample/)."
  echo "  --verbose  shows the log's debug lines too"
}

options=()
data=""
for arg in "$@"; do
  case "$arg" in
    --help | -h) usage; exit 0 ;;
    --verbose) options+=("$arg") ;;
    -*) echo "run.sh: unknown option \"$arg\"" >&2; usage >&2; exit 2 ;;
    *)
      if [[ -n $data ]]; then
        echo "run.sh: one data folder only (\"$data\", then \"$arg\")" >&2
        usage >&2
        exit 2
      fi
      data="$arg"
      ;;
  esac
done
data=${data:-$top/sample}
if [[ ! -d $data ]]; then
  echo "run.sh: the data folder \"$data\" does not exist or is not a folder" >&2
  usage >&2
  exit 2
fi

"$top/tools/install-deps.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
cmake --build "$build" --target PlayerI1 PackArchive MakeNameTable EncipherScript ConvertContent WriteScriptApi
exec "$build/Contents/MacOS/PlayerI1" "${options[@]}" "$data"
