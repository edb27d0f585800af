#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs every test under
# Xvfb, then runs each fuzz target of that build briefly; beside all that it cross-builds the PowerPC
# programs and tests them under qemu-ppc.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/tools/ppc/install-deps.sh"
# The PowerPC stage goes on meanwhile, beside the build, the tests and the fuzz targets: the sysroot
# (built from empty on a fresh machine), then as soon as it is built the programs PlayerG3, PlayerG4
# and PlayerG5 cross-built over it, every test program of each run whole under qemu-ppc on a virtual
# display of its own (G3's on the 750 model, G4's on the 7450, G5's on the 7450 with the shim of the
# 970's instructions), each model's as soon as it is built. The libraries' configure scripts, and the
# tests here, which play sessions in real time, leave processors idle. The stage runs in a session of
# its own, stopped when this script ends; its exit status says which part failed (3: the sysroot).
mkdir -p "$top/build"
export PPC_JOBS="${PPC_JOBS:-$(nproc)}"
setsid bash -c '"$1/tools/ppc/sysroot.sh" >"$1/build/ppc-sysroot.log" 2>&1 || exit 3
  exec "$1/tools/ppc/build.sh" --test --no-install G3 G4 G5' powerpc "$top" >"$top/build/ppc-test.log" 2>&1 </dev/null &
powerpc=$!
# Its session is ended only while this shell knows it to run.
source "$top/tools/test/jobs.sh"
trap '! running "$powerpc" || kill -- -"$powerpc" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM HUP
build="$top/build/asan"
# One build serves the tests and the fuzz targets: clang with the sanitizers and libFuzzer's coverage
# instrumentation in every library (libFuzzer itself links into the fuzz targets only). tools/fuzz.sh
# configures it the same way. Its debug information is line tables only, all that the sanitizers'
# reports use (file and line of every frame): the build takes about 7% less processor time than with
# full -g. The test programs' and the fuzz targets' own code is not optimised (the libraries' is,
# -O1): under the sanitizers it compiles in a third of the time, and it was most of the build. Two
# test sources keep -O1: the walk boxes' test compares the engine's floats bit for bit with its own
# (a NaN's sign among them), and the sample game's sessions analyse the mixed sound as they play.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_TESTS=ON -DENGINE_FUZZ=ON -DENGINE_BENCH=OFF -DENGINE_UNITY_BATCH_SIZE=32 \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DENGINE_TEST_COMPILE_OPTIONS=-O0 -DENGINE_FUZZ_COMPILE_OPTIONS=-O0 \
  "-DENGINE_TESTS_WITHOUT_COMPILE_OPTIONS=tests/scene/WalkBoxesTest.cpp;tests/Shared/GameWrapper/SampleGameTest.cpp" >/dev/null
# The PowerPC stage is the longer chain (sysroot, three builds, the emulated tests), so on few
# processors its compilers go first: this build, at a lower priority, takes the time its configure
# scripts and downloads leave idle.
nice -n 10 cmake --build "$build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
# The sanitizers' interceptor of __tls_get_addr (clang up to 16) can read a block of dynamic TLS as an
# old glibc's header and crash LeakSanitizer's tracer at exit ("Tracer caught signal 11"): it stays off.
export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
cd "$build"
# ctest runs each test program whole in one process, its tests shuffled: every test must leave the
# process as it found it. The order's seed is fixed, so a run repeats; GTEST_RANDOM_SEED=<seed> tries
# another order.
export GTEST_RANDOM_SEED="${GTEST_RANDOM_SEED:-1}"
echo "Test order seed: GTEST_RANDOM_SEED=$GTEST_RANDOM_SEED"
"$top/tools/test/on-own-display.sh" ctest --output-on-failure -j "$(nproc)"
FUZZ_COMPILE_OPTIONS=-O0 "$top/tools/fuzz.sh" 10
# The PowerPC stage's report (the sysroot's log, then the builds' and the tests'), once it ends, and
# the sample's scripted session played headless by each program, whose transcript and "prefs.prop"
# must be PlayerI1's (this build's: no Release build is made).
powerpc_status=0
wait "$powerpc" || powerpc_status=$?
cat "$top/build/ppc-sysroot.log"
((powerpc_status != 3)) || { echo "test.sh: the PowerPC sysroot failed" >&2; exit 1; }
cat "$top/build/ppc-test.log"
((powerpc_status == 0)) || { echo "test.sh: the PowerPC builds or their tests failed (exit $powerpc_status)" >&2; exit 1; }
# The session check and, beside it, frame 4 of the sample game drawn by each PowerPC program's engine
# on a virtual display, against PlayerI1's (both with Mesa's softpipe): the sessions play in real time
# and each frame draws on one processor, so one after the other they left processors idle. Their
# reports follow in that order.
INTEL_PROGRAM="$build/Contents/MacOS/PlayerI1" "$top/tools/ppc/prefs-check.sh" G3 G4 G5 >"$top/build/prefs-check.log" 2>&1 &
prefs=$!
frame_status=0
INTEL_BUILD="$build" "$top/tools/ppc/frame-check.sh" G3 G4 G5 >"$top/build/frame-check.log" 2>&1 || frame_status=$?
prefs_status=0
wait "$prefs" || prefs_status=$?
cat "$top/build/prefs-check.log" "$top/build/frame-check.log"
((prefs_status == 0)) || { echo "test.sh: the session check failed (exit $prefs_status)" >&2; exit 1; }
((frame_status == 0)) || { echo "test.sh: the frame check failed (exit $frame_status)" >&2; exit 1; }
