#!/usr/bin/env bash
# Cross-builds the PowerPC game programs and puts them beside PlayerI1 in the application layout
# (build/release/Contents/MacOS/PlayerG3, PlayerG4, PlayerG5, each with its alert panels' program
# AlertPanelG3, AlertPanelG4, AlertPanelG5 and its web address opener UrlOpenerG3, UrlOpenerG4,
# UrlOpenerG5).
#   tools/ppc/build.sh [--test] [--no-install] [G3] [G4] [G5]     (default: all three)
# --test also builds every test program and runs each under qemu-ppc on the processor's model
# (tools/ppc/run-tests.sh); qemu has no 32-bit 970 model, so G5's run on the 7450 model, with the
# shim that carries out the 970's instructions the 7450 lacks (tools/ppc/qemu-mffs-shim.c), which
# tools/ppc/qemu-shim-check.c checks first.
# --no-install leaves build/release alone.
# Each processor builds in build/ppc-G3, build/ppc-G4, build/ppc-G5 over the cached sysroot, with
# PPC_JOBS jobs (default: one per processor). A model whose tests fail does not stop the others: the
# run fails at the end, naming them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
test=0 install=1 models=()
for a in "$@"; do
  case "$a" in
    --test) test=1 ;;
    --no-install) install=0 ;;
    G3 | G4 | G5) models+=("$a") ;;
    *) echo "usage: $0 [--test] [--no-install] [G3] [G4] [G5]" >&2; exit 2 ;;
  esac
done
((${#models[@]})) || models=(G3 G4 G5)
jobs=${PPC_JOBS:-$(nproc)}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

"$here/install-deps.sh"
"$here/sysroot.sh"
if ((install)); then
  cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
  cmake --build "$top/build/release" -j "$jobs" --target PlayerI1
fi

# All programs of the application read its one type-name table (line pairs: compiler name, engine
# name). Adds the pairs of a PowerPC build that it lacks (32-bit types have other compiler names);
# a compiler name with two engine names is an error.
merge_name_table() {
  awk 'FNR % 2 == 1 { key = $0; next }
       (key in name) { if (name[key] != $0) { print "name table: " key " is " name[key] " and " $0 > "/dev/stderr"; bad = 1 } next }
       { name[key] = $0; print key; print $0 }
       END { exit bad }' "$2" "$1" >"$2.tmp"
  mv "$2.tmp" "$2"
}

# The test programs are compiled once, in G3's build, for the 750, whose instructions every model has:
# when G3's are built in this run, G4's and G5's link those objects with their own libraries (all
# engine code is compiled for each model), but for the one source that names the model's game
# program. Alone, G4 and G5 compile their own.
failed=()
test_objects=""
# A model's test programs start as soon as it is built, while the next model builds and the models
# before it may still be testing (under the emulator they leave processors idle much of the time, and
# a model's run ends on its longest program alone); the reports follow in the models' order once all
# have ended. Each model's run is a session of its own, ended with this script.
testing=() testing_models=() testing_logs=()
finish_tests() {
  local i
  for i in "${!testing[@]}"; do
    wait "${testing[i]}" || failed+=("${testing_models[i]}")
    cat "${testing_logs[i]}"
  done
  testing=()
}
# A session is ended only while this shell knows it to run.
source "$top/tools/test/jobs.sh"
end_tests() {
  local pid
  for pid in "${testing[@]}"; do
    ! running "$pid" || kill -TERM -- -"$pid" 2>/dev/null || true
  done
}
trap end_tests EXIT
for model in "${models[@]}"; do
  case $model in G3) cpu=750 qemu_cpu=750 ;; G4) cpu=7450 qemu_cpu=7450 ;; G5) cpu=970 qemu_cpu=7450 ;; esac
  build="$top/build/ppc-$model"
  tests=OFF
  ((test)) && tests=ON
  # Batches of 32 files (a quarter less compiling than the default 8); the test programs' own code at
  # -O1 (a third less), as under the emulator the engine's code does their work.
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" -DPPC_CPU=$cpu \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DENGINE_TESTS=$tests -DENGINE_BENCH=OFF \
    -DENGINE_UNITY_BATCH_SIZE=32 -DENGINE_TEST_COMPILE_OPTIONS=-O1 \
    -DENGINE_TEST_OBJECTS_FROM="$test_objects" "${launcher[@]}" >/dev/null
  if ((test)); then
    # The program, the test programs and the frame check's SampleScreenshot (tools/ppc/frame-check.sh)
    # only: the other tools run on the host.
    test_programs=$(ninja -C "$build" -t targets all | sed -nE 's/^(test_[A-Za-z0-9_]+): CXX_EXECUTABLE_LINKER.*/\1/p')
    cmake --build "$build" -j "$jobs" --target PlayerI1 SampleScreenshot $test_programs
  else
    cmake --build "$build" -j "$jobs" --target PlayerI1
  fi
  file -L "$build/Contents/MacOS/Player$model"
  if ((install)); then
    # The program and the programs that show its alert panels and open its web addresses (built with it).
    cp "$build/Contents/MacOS/Player$model" "$build/Contents/MacOS/AlertPanel$model" \
      "$build/Contents/MacOS/UrlOpener$model" "$top/build/release/Contents/MacOS/"
    merge_name_table "$build/Contents/Resources/nametable.dat" "$top/build/release/Contents/Resources/nametable.dat"
  fi
  if ((test)) && [[ $model == G5 ]]; then
    # The shim's 970 instructions must give what the 970 gives (tools/ppc/qemu-shim-check.c).
    powerpc-linux-gnu-gcc -O2 -frounding-math -Wall -Wextra -mcpu=970 "$here/qemu-shim-check.c" -o "$build/qemu-shim-check" \
      -lm -Wl,--dynamic-linker=/usr/powerpc-linux-gnu/lib/ld.so.1
    qemu-ppc -cpu $qemu_cpu -E "LD_LIBRARY_PATH=$top/build/ppc-sysroot/lib:/usr/powerpc-linux-gnu/lib" \
      -E "LD_PRELOAD=$top/build/ppc-sysroot/lib/qemu-mffs-shim.so" "$build/qemu-shim-check" || failed+=("$model (the shim check)")
  fi
  if ((test)); then
    [[ $model != G3 ]] || test_objects=$build
    mkdir -p "$build/Testing"
    testing_models+=("$model") testing_logs+=("$build/Testing/ppc-run.log")
    PPC_JOBS=$jobs setsid "$here/run-tests.sh" "$build" "$qemu_cpu" </dev/null >"$build/Testing/ppc-run.log" 2>&1 &
    testing+=($!)
  fi
done
finish_tests
if ((${#failed[@]})); then
  # The failures again, last, where a log cut to its end still shows them.
  for model in "${failed[@]}"; do
    log="$top/build/ppc-${model%% *}/Testing/ppc-run.log"
    [[ -f $log ]] && grep -E '^test_[A-Za-z0-9_]+( \(part [0-9]+ of [0-9]+\))?: (FAILED|! )' "$log" | sed "s/^/$model: /" >&2 || true
  done
  echo "build.sh: the tests of ${failed[*]} failed" >&2
  exit 1
fi
