#!/usr/bin/env bash
# Builds the benchmarks (Release, in build/bench), runs every one of them (the drawing ones on a
# virtual display) and prints one table: each engine figure beside its baseline from the same run,
# with their ratio. Arguments go to every benchmark program (for example --benchmark_min_time=2s).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"
build="$top/build/bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=ON >/dev/null
cmake --build "$build" --target benchmarks -j "${BENCH_JOBS:-3}"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
cd "$build"
for program in bench_*; do
  [[ -x "$program" ]] || continue
  echo "== $program" >&2
  # One display for the whole program: the drawing benchmarks open the game's window on it (an
  # 800 x 600 client area), the others ignore it.
  if ! xvfb-run -a -s "-screen 0 1280x720x24" "./$program" --benchmark_out="$reports/$program.json" \
       --benchmark_out_format=json "$@" >&2; then
    echo "$program failed" >&2
  fi
done
echo
python3 "$top/bench/table.py" "$reports"/*.json
echo
echo "Times are processor time of the benchmark's thread, except the drawing benchmarks (DrawCalls, RoomFrame,"
echo "RoomFigures), whose GL work runs on threads of its own: those are wall-clock time. The last column names"
echo "what the engine's design sets about a figure: those ratios are the design's, the others are ours."
