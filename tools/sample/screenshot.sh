#!/usr/bin/env bash
# Makes the README's picture of the sample game: plays a copy of sample/ under a virtual display
# (Xvfb) with the end-to-end test's fixed frame clock and writes one frame as a PNG image.
#
#   tools/sample/screenshot.sh [OUTPUT.png [FRAME]]   # default: docs/sample-game.png, frame 37
#   BUILD=build/release tools/sample/screenshot.sh    # the build folder to build the tool in
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
output=$(realpath -m "${1:-$top/docs/sample-game.png}")
frame=${2:-37}
build=${BUILD:-$top/build/release}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target SampleScreenshot
mkdir -p "$(dirname "$output")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/sample" "$work/data"
rm -f "$work/data/prefs.prop" "$work/data/sample.save"
# The game's sound goes nowhere; the window opens on a screen of its own.
ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/SampleScreenshot" "$work/data" "$output" "$frame"
