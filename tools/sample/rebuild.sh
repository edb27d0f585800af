#!/usr/bin/env bash
# Rebuilds the sample game's data from its sources with the project's tools: the scene, animation,
# chore, meshes, texture, font, logo, movie, music, input mapper, conversation, window preferences and
# the shell's string tables ("Elements.strings", "GameWrapper.strings");
# the voice lines, from speech that espeak-ng synthesises for the conversation's lines; and
# "sample.qvarch", the archive of the game's voices, music, input mapper and enciphered scripts. The
# scripts (*.lua), the vertex programs and the README are sources kept in sample/ and are not rewritten.
#
#   tools/sample/rebuild.sh                  # builds the tools (build/release) and rewrites sample/
#   tools/sample/rebuild.sh BUILD [OUTPUT]   # uses the tools already built in BUILD; writes OUTPUT
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
tools=(MakeSampleScene MakeSampleAnimation MakeSampleChore MakeSampleMeshes MakeSampleTexture MakeSampleFont
       MakeSampleLogo MakeSampleMovie MakeSampleSounds MakeSampleDialog MakeSampleInput MakeSamplePrefs EncipherScript
       PackArchive)
if (($# == 0)); then
  "$top/tools/install-deps.sh"
  build="$top/build/release"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
  cmake --build "$build" --target "${tools[@]}"
else
  build=$(cd "$1" && pwd)
fi
out=$(mkdir -p "${2:-$top/sample}" && cd "${2:-$top/sample}" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/speech" "$work/archive" "$work/run"
# The tools run in an empty folder of their own: a file of the same name left in the caller's folder
# (a test's scratch "game.langdb", say) must not be found and rewritten in place of the sample's.
cd "$work/run"

# The loose files, each written by its tool.
for tool in MakeSampleScene MakeSampleAnimation MakeSampleChore MakeSampleMeshes MakeSampleTexture MakeSampleFont \
            MakeSampleLogo MakeSampleMovie MakeSampleDialog MakeSamplePrefs; do
  "$build/$tool" "$out" >/dev/null
done

# The shell's string tables, read from the data folder: the quit alert's texts and the names of the
# user's data and cache folders ("Elements"); the window's title and the message boxes' buttons
# ("GameWrapper").
cat >"$out/Elements.strings" <<'STRINGS'
"quit_title" = "Quit the sample game?";
"quit_message" = "Anything since your last save will be lost.";
"quit_no" = "Keep Playing";
"quit_yes" = "Quit";
"userDataPath" = "Sample Game";
"userCachePath" = "Sample Game";
STRINGS
cat >"$out/GameWrapper.strings" <<'STRINGS'
"windTitle" = "Sample Game";
"ok" = "OK";
"yes" = "Yes";
"no" = "No";
"cancel" = "Cancel";
STRINGS

# The voice lines: what each line says, spoken by espeak-ng (22050 Hz, 16-bit), then encoded to Speex
# with the music. Voices and music go into the archive only.
while IFS=$'\t' read -r name text; do
  espeak-ng -v en -s 150 -w "$work/speech/$name.wav" "$text"
done < <("$build/MakeSampleDialog" --speech)
"$build/MakeSampleSounds" "$work/archive" "$work/speech" >/dev/null
"$build/MakeSampleInput" "$work/archive" >/dev/null

# The scripts' enciphered twins, read by the game in place of the plain scripts.
cp "$top"/sample/*.lua "$work/archive/"
"$build/EncipherScript" "$work"/archive/*.lua >"$work/encipher.log" 2>&1 || { cat "$work/encipher.log" >&2; exit 1; }
rm "$work"/archive/*.lua

rm -f "$out/sample.qvarch"
"$build/PackArchive" "$out/sample.qvarch" "$work/archive" >/dev/null
echo "Rebuilt the sample game in $out"
