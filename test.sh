#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test under Xvfb,
# then builds the fuzz targets with clang and runs each briefly.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/tools/install-deps.sh"
build="$top/build/asan"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_TESTS=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
cd "$build"
# ctest runs each test program whole in one process, its tests shuffled: every test must leave the
# process as it found it. The order's seed is printed; rerun a failure with GTEST_RANDOM_SEED=<seed>.
export GTEST_RANDOM_SEED="${GTEST_RANDOM_SEED:-$((RANDOM % 99999 + 1))}"
echo "Test order seed: GTEST_RANDOM_SEED=$GTEST_RANDOM_SEED"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)"
"$top/tools/fuzz.sh" 10
# The PowerPC G4 program, and every test program under qemu-ppc, when ENGINE_PPC=1 (tools/ppc/build.sh
# does G3 and G5 on demand). Not by default: a clean G4 build alone takes more than the run's 30 minutes
# on 2 cores.
if [ "${ENGINE_PPC:-0}" = 1 ]; then
  "$top/tools/ppc/build.sh" --test --no-install G4
fi

