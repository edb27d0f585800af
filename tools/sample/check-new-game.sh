#!/usr/bin/env bash
# Makes a game folder with tools/sample/new-game.sh and plays it headless with the game of BUILD:
# it must print its boot script's and its room's lines, end with status 0 and log no error.
#
#   tools/sample/check-new-game.sh BUILD
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
player="$(cd "$1" && pwd)/Contents/MacOS/PlayerI1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$top/tools/sample/new-game.sh" "$scratch/My Game" >/dev/null
status=0
# The game copies its console to stderr only when that is a terminal: it plays on one (script(1)).
command=$(printf '%q ' timeout 120 "$player" "$scratch/My Game")
output=$(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch/config" \
         XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
         script -qec "$command" /dev/null </dev/null 2>&1) || status=$?
fail=0
((status == 0)) || { echo "the game ended with status $status"; fail=1; }
for line in "My Game: boot script running." "My Game: the room is open."; do
  grep -qF "$line" <<<"$output" || { echo "missing: $line"; fail=1; }
done
if grep -E "^(ERROR|WARNING) \[" <<<"$output"; then
  echo "the game logged errors or warnings"; fail=1
fi
if ((fail)); then
  printf '%s\n' "$output"
  exit 1
fi
echo "the new game folder plays headless"
