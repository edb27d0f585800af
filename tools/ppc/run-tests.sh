#!/usr/bin/env bash
# Runs the test programs of a PowerPC build under qemu-ppc, each whole in one process, several at a
# time. A test that fails there runs again alone (some tests expect the fresh process that ctest gives
# each test); one that fails alone too fails the run. A program that ends without its summary (a crash)
# has every test of it run alone.
#   tools/ppc/run-tests.sh BUILD_DIR QEMU_CPU
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$1 cpu=$2

# Tests left out, with why: the sysroot's GL is a stand-in, so no GL window or context can be made.
declare -A left_out=([test_logo]="LogoAnimation.*")
why="needs a GL window (the PowerPC programs run without GL)"

if [[ ${3:-} == --one ]]; then
  bin=$4
  filter=()
  if [[ -n ${left_out[$bin]:-} ]]; then
    filter=(--gtest_filter="-${left_out[$bin]}")
    echo "$bin: left out ${left_out[$bin]}: $why"
  fi
  qemu=(qemu-ppc -cpu "$cpu" -E "LD_LIBRARY_PATH=$top/build/ppc-sysroot/lib:/usr/powerpc-linux-gnu/lib"
    -E "LD_PRELOAD=$top/build/ppc-sysroot/lib/qemu-mffs-shim.so")
  log="$build/Testing/ppc-$bin.log"
  cd "$build"
  if "${qemu[@]}" "$build/$bin" --gtest_brief=1 "${filter[@]}" >"$log" 2>&1; then
    echo "$bin: passed ($(grep -oE '^\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$') tests)"
    exit 0
  fi
  if grep -qE '^\[==========\] [0-9]+ tests? from .* ran' "$log"; then
    failed=$(sed -nE 's/^\[  FAILED  \] ([A-Za-z0-9_]+\.[A-Za-z0-9_/]+)( \(.*)?$/\1/p' "$log" | sort -u)
  else
    echo "$bin: ended without its summary; every test runs alone"
    failed=$("${qemu[@]}" "$build/$bin" --gtest_list_tests "${filter[@]}" |
      awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
  fi
  bad=0
  for t in $failed; do
    if ! "${qemu[@]}" "$build/$bin" --gtest_filter="$t" >"$log.alone" 2>&1; then
      echo "$bin: FAILED $t"
      cat "$log.alone"
      bad=1
    fi
  done
  ((bad)) && exit 1
  echo "$bin: passed ($(echo $failed | wc -w) of its tests alone)"
  exit 0
fi

mkdir -p "$build/Testing"
echo "test_platform_QuickTime: not built for PowerPC: the movie tests need FFmpeg and an X server"
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
unset DISPLAY WAYLAND_DISPLAY
find "$build" -maxdepth 1 -name 'test_*' -type f -perm -u+x -printf '%f\n' | sort |
  xargs -P "${PPC_TEST_JOBS:-${PPC_JOBS:-3}}" -I{} "$0" "$build" "$cpu" --one {}
