#!/usr/bin/env bash
# Plays the sample game's scripted session headless with the Intel program (build/release) and with
# PowerPC programs (build/ppc-G3, build/ppc-G4, build/ppc-G5, under qemu-ppc), each in a home of its
# own, and checks that each tells the same transcript (its "Sample game:" lines) and writes a
# "prefs.prop" byte-identical to the Intel one: the big-endian programs must play the same game and
# write the same little-endian files.
#   tools/ppc/prefs-check.sh [G3] [G4] [G5]     (default: G4; the programs must be built)
# INTEL_PROGRAM names another Intel build's program (build/asan/Contents/MacOS/PlayerI1, say).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
models=("$@")
((${#models[@]})) || models=(G4)
for model in "${models[@]}"; do
  [[ $model == G[345] ]] || { echo "usage: $0 [G3] [G4] [G5]" >&2; exit 2; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs the program on a copy of the sample game (the game writes its preferences into its data folder)
# in the home folder $1; prints the "prefs.prop" it wrote. Its output goes to $1.log, its transcript
# to $1.transcript.
play() {
  local home=$1
  shift
  mkdir -p "$home"
  cp -r "$top/sample" "$home/game"
  rm -f "$home/game/prefs.prop"
  # On a terminal (script(1) gives it one), as the game tells its transcript there and to the system log;
  # within a limit (PREFS_CHECK_TIMEOUT seconds, default 1800), past which timeout ends its process group.
  local command
  command=$(printf '%q ' "$@" "$home/game")
  if ! env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
    timeout --kill-after=30 "${PREFS_CHECK_TIMEOUT:-1800}" script -qec "$command" /dev/null </dev/null >"$home.log" 2>&1; then
    echo "prefs-check: $* failed:" >&2
    cat "$home.log" >&2
    return 1
  fi
  sed -n 's/\r$//; s/.*\(Sample game: \)/\1/p' "$home.log" >"$home.transcript"
  [[ -s $home.transcript ]] || { echo "prefs-check: $1 told no transcript:" >&2; cat "$home.log" >&2; return 1; }
  local prefs
  prefs=$(find "$home" -name prefs.prop | head -1)
  [[ -n $prefs ]] || { echo "prefs-check: $1 wrote no prefs.prop" >&2; return 1; }
  echo "$prefs"
}

# The sessions run side by side: each plays in real time and takes little processor time.
ASAN_OPTIONS=detect_leaks=0 play "$scratch/intel" "${INTEL_PROGRAM:-$top/build/release/Contents/MacOS/PlayerI1}" \
  >"$scratch/intel.prefs" &
players=($!)
for model in "${models[@]}"; do
  # qemu has no 32-bit 970 model: G5 runs on the 7450 one, with the shim's 970 instructions.
  case $model in G3) cpu=750 ;; G4 | G5) cpu=7450 ;; esac
  play "$scratch/$model" qemu-ppc -cpu $cpu -E "LD_LIBRARY_PATH=$top/build/ppc-sysroot/lib:/usr/powerpc-linux-gnu/lib" \
    -E "LD_PRELOAD=$top/build/ppc-sysroot/lib/qemu-mffs-shim.so" "$top/build/ppc-$model/Contents/MacOS/Player$model" \
    >"$scratch/$model.prefs" &
  players+=($!)
done
bad=0
for player in "${players[@]}"; do
  wait "$player" || bad=1
done
((bad == 0)) || exit 1
intel=$(cat "$scratch/intel.prefs")
for model in "${models[@]}"; do
  ppc=$(cat "$scratch/$model.prefs")
  if cmp "$intel" "$ppc"; then
    echo "prefs-check: Player$model wrote a prefs.prop byte-identical to PlayerI1's ($(stat -c %s "$ppc") bytes)"
  else
    bad=1
  fi
  if diff -u "$scratch/intel.transcript" "$scratch/$model.transcript"; then
    echo "prefs-check: Player$model told PlayerI1's transcript ($(wc -l <"$scratch/$model.transcript") lines)"
  else
    bad=1
  fi
done
exit $bad
