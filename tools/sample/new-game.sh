#!/usr/bin/env bash
# Makes a new game folder from the sample game's data: what every game folder needs from sample/
# (the vertex and pixel programs "vtx_programs/", the shell's string tables "Elements.strings" and
# "GameWrapper.strings" with the game's title, the window preferences
# "Properties/Preferences/prefs_gamewindow.prop", the modules' property sets "module_*.prop", the
# font "DejaVuSans_12.font" with its page, and the logo played at the start "pelLogo.ac",
# "pelLogo.tga", "pelLogo2.tga"), the sample's room as a first scene to change (the scene,
# its walk boxes, the agents' property sets, meshes, textures, the hero's skeleton, animations and
# chores), and a boot script "_boot.lua" that opens the room and prints a line; without a display
# it ends the game once the room is open. Play it with ./run.sh FOLDER.
#
#   tools/sample/new-game.sh FOLDER [TITLE]     # TITLE: the window's title (the folder's name)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
sample="$top/sample"
if (($# < 1 || $# > 2)); then
  echo "usage: $0 FOLDER [TITLE]" >&2
  exit 2
fi
folder=$1
title=${2:-$(basename "$folder")}
if [[ -e "$folder" && -n "$(ls -A "$folder" 2>/dev/null)" ]]; then
  echo "new-game.sh: $folder exists and is not empty" >&2
  exit 1
fi
# The title goes between double quotes into the string tables and the boot script.
if [[ "$title" == *'"'* || "$title" == *'\'* ]]; then
  echo "new-game.sh: the title may hold no double quote or backslash" >&2
  exit 2
fi
mkdir -p "$folder/Properties/Preferences"

# What the engine needs to open the window and draw.
cp -R "$sample/vtx_programs" "$folder/"
cp "$sample/Properties/Preferences/prefs_gamewindow.prop" "$folder/Properties/Preferences/"
cp "$sample"/module_*.prop "$sample/DejaVuSans_12.font" "$sample/DejaVuSans_12 (0).d3dtx" \
   "$sample/pelLogo.ac" "$sample/pelLogo.tga" "$sample/pelLogo2.tga" "$folder/"
replacement=$(printf '%s' "$title" | sed 's/[&/|]/\\&/g')
sed -e "s|Sample Game|$replacement|g" -e "s|the sample game|$replacement|g" "$sample/Elements.strings" >"$folder/Elements.strings"
sed -e "s|Sample Game|$replacement|g" "$sample/GameWrapper.strings" >"$folder/GameWrapper.strings"

# The first scene: the sample's room with what its agents show.
cp "$sample"/room.scene "$sample"/room.wbox "$sample"/agent_*.prop "$sample"/*.d3dmesh "$sample"/hero.skl \
   "$sample"/hero_*.anm "$sample"/hero_*.chore "$sample"/brick.d3dtx "$sample"/floor.d3dtx \
   "$sample"/cloth.d3dtx "$sample"/skin.d3dtx "$folder/"

cat >"$folder/_boot.lua" <<LUA
-- The boot script, run by the engine at its first frame. Scripts open scenes (SceneOpen), load
-- other scripts (LoadScript) and map input; a scene's entry is the function named after it.
print("$title: boot script running.")

-- The room scene's entry, run once the scene is open.
function room()
    print("$title: the room is open.")
    -- Without a display nobody can play: the game ends here.
    if os.getenv("DISPLAY") == nil and os.getenv("WAYLAND_DISPLAY") == nil then
        EngineQuit()
    end
end

SceneOpen("room.scene")
LUA
echo "Made the game folder $folder; play it with ./run.sh $folder"
