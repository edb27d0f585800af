#!/usr/bin/env bash
# Draws one frame of the sample game with the Intel build (build/release) and with PowerPC builds
# (build/ppc-G3, build/ppc-G4, build/ppc-G5, under qemu-ppc), each on a virtual display (Xvfb) of its
# own, PPC_JOBS at a time (softpipe under the emulator draws on one processor), and checks that each
# PowerPC frame is PlayerI1's within the picture tests' tolerance: the big-endian programs must draw
# what the Intel one draws (vertex colours, textures, skinning, text).
#   tools/ppc/frame-check.sh [G3] [G4] [G5] [I1]     (default: G4; I1: a second Intel run)
# The frame comes from SampleScreenshot, the sample game played with the fixed frame clock of the
# end-to-end test (a frame's number says what it shows, however slow the machine) and grabbed from the
# back buffer at half size, built by each build with the engine libraries and flags of its program. The
# PowerPC builds must exist (tools/ppc/build.sh) over a sysroot with GL and SDL2's X11 video; this
# script builds the tool in them. Both sides draw with Mesa's softpipe rasteriser, which the PowerPC
# sysroot's GL is, so the two frames come from the same rasteriser.
# FRAME (default 4: the room at the start, the hero, the innkeeper and the hint line) picks the frame.
# The frames, and on a mismatch the picture tests' actual, reference and difference images, are left
# in build/frame-check/<model>/; <model>/frame<N>.png shows PlayerI1's frame, the model's and their
# difference (times 8) side by side. Exit status 1 when a frame differs or a program fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
frame=${FRAME:-4}
intel_build=${INTEL_BUILD:-$top/build/release}
jobs=${PPC_JOBS:-3}
results=$top/build/frame-check
# Longest a program may take to draw its frame (seconds).
limit=${FRAME_CHECK_TIMEOUT:-900}

# Draws the frame with SampleScreenshot: $1 the run's name (its home is $scratch/$1, the frame
# $scratch/$1.png, its output $scratch/$1.log, its seconds $scratch/$1.seconds), then the command.
draw() {
  local name=$1
  shift
  local home=$scratch/$name
  mkdir -p "$home"
  cp -r "$top/sample" "$home/data"
  rm -f "$home/data/prefs.prop" "$home/data/sample.save"
  local start end status=0
  start=$(date +%s.%N)
  timeout "$limit" env HOME="$home" XDG_DATA_HOME="$home/xdg-data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 \
    GALLIUM_DRIVER=softpipe "$@" "$home/data" "$scratch/$name.png" "$frame" </dev/null >"$scratch/$name.log" 2>&1 ||
    status=$?
  if ((status)); then
    ((status == 124)) && echo "frame-check: $name took longer than $limit s" >&2
    echo "frame-check: $name could not draw frame $frame (status $status):" >&2
    tail -30 "$scratch/$name.log" >&2
    grep -q "no display" "$scratch/$name.log" && [[ $name != I1* ]] &&
      echo "frame-check: (the sysroot's SDL2 has no X11 video or its GL is the stand-in: build/ppc-sysroot)" >&2
    return 1
  fi
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", e - s }' >"$scratch/$name.seconds"
}

# One program, on the display made for it: I1 (PlayerI1's frame), I1-again, or a model's.
if [[ ${1:-} == --draw ]]; then
  scratch=$2
  case $3 in
    I1) draw I1 "$intel_build/SampleScreenshot" ;;
    I1-again) draw I1-again "$intel_build/SampleScreenshot" ;;
    *)
      # qemu has no 32-bit 970 model: G5 runs on the 7450 one, with the shim's 970 instructions.
      case $3 in G3) cpu=750 ;; *) cpu=7450 ;; esac
      draw "$3" qemu-ppc -cpu $cpu -E "LD_LIBRARY_PATH=$top/build/ppc-sysroot/lib:/usr/powerpc-linux-gnu/lib" \
        -E "LD_PRELOAD=$top/build/ppc-sysroot/lib/qemu-mffs-shim.so" "$top/build/ppc-$3/SampleScreenshot"
      ;;
  esac
  exit
fi

models=("$@")
((${#models[@]})) || models=(G4)
for model in "${models[@]}"; do
  case $model in
    G3 | G4 | G5)
      if [[ ! -f "$top/build/ppc-$model/CMakeCache.txt" ]]; then
        echo "frame-check: no build/ppc-$model: build it first (tools/ppc/build.sh $model)" >&2
        exit 2
      fi
      ;;
    I1) ;;
    *) echo "usage: $0 [G3] [G4] [G5] [I1]" >&2; exit 2 ;;
  esac
done

if [[ ! -f "$intel_build/CMakeCache.txt" ]]; then
  cmake -S "$top" -B "$intel_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
fi
cmake --build "$intel_build" -j "$jobs" --target SampleScreenshot CompareFrames >/dev/null
for model in "${models[@]}"; do
  [[ $model == I1 ]] || cmake --build "$top/build/ppc-$model" -j "$jobs" --target SampleScreenshot >/dev/null
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
drew=0
names=(I1)
for model in "${models[@]}"; do
  [[ $model == I1 ]] && names+=(I1-again) || names+=("$model")
done
# The longest first: the models under the emulator, then PlayerI1's.
running=0
for ((i = ${#names[@]} - 1; i >= 0; --i)); do
  if ((running >= jobs)); then
    wait -n || drew=1
    running=$((running - 1))
  fi
  "$top/tools/test/on-own-display.sh" "$0" --draw "$scratch" "${names[i]}" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || drew=1
  running=$((running - 1))
done
[[ -f $scratch/I1.png ]] || exit 1

bad=$drew
for model in "${models[@]}"; do
  name=$model
  [[ $model == I1 ]] && name=I1-again
  [[ -f $scratch/$name.png ]] || { bad=1; continue; }
  out=$results/$model
  rm -rf "$out"
  mkdir -p "$out"
  cp "$scratch/I1.png" "$out/PlayerI1-frame$frame.png"
  cp "$scratch/$name.png" "$out/$model-frame$frame.png"
  cp "$scratch/$name.log" "$out/$model.log"
  verdict=$("$intel_build/CompareFrames" "$scratch/I1.png" "$scratch/$name.png" "$out" "frame$frame") || bad=1
  times="$(cat "$scratch/$name.seconds") s, PlayerI1's $(cat "$scratch/I1.seconds") s"
  echo "frame-check: $model frame $frame against PlayerI1's: $verdict; drawn in $times; see ${out#"$top"/}/frame$frame.png"
done
exit $bad
