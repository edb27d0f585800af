#!/usr/bin/env bash
# Runs the test programs of a PowerPC build under qemu-ppc, each whole in one process with its tests
# shuffled, PPC_TEST_JOBS at a time (default PPC_JOBS, else one per processor). The order's seed is
# GTEST_RANDOM_SEED, else one drawn for the run and printed, so a failing order can be run again. A
# program that fails or crashes fails the run (the exit status is 1 and the last line names the
# programs that failed); its failed tests (all of them, after a crash) then run again alone, and the
# report says which fail alone too.
#   tools/ppc/run-tests.sh BUILD_DIR QEMU_CPU
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd) cpu=$2

# Tests left out, with why: the logo's build-up frame drawn by the sysroot's Mesa (softpipe) differs
# from the reference picture in more pixels than the check allows.
declare -A left_out=([test_logo]="LogoAnimation.PlaysItsPhasesForTheirFramesAndLeavesTheGamesTexturesAlone")
why="its frame differs from the reference under softpipe"
if [[ ${PPC_TESTS_DRAW:-0} != 1 ]]; then
  left_out[test_logo]="LogoAnimation.*:LogoPreferencesTest.ExtraRenderStuffOffUsesNoTextureExtension"
  why="they need a GL window (this run has no display)"
fi
# With PPC_TESTS_DRAW=1 the programs whose drawing tests take a few seconds each under qemu with the
# sysroot's Mesa (softpipe) draw, each on a virtual display of its own (the first free number from the
# one given), as windows of programs drawing at once on one display overlap. By default none draws:
# under qemu a few drawing tests read back black or wrong pixels now and then, on G4 and G5, which is
# not understood yet (tools/ppc/frame-check.sh draws through the whole engine instead). The others
# never get a display (their drawing tests skip): test_engine's take a minute, test_GameWrapper's
# sample sessions many and test_platform_QuickTime's movie misses its pictures' pace.
declare -A on_display=([test_logo]=200 [test_DirectXCompat_dx8]=220 [test_RenderStuff]=240 [test_render]=260
  [test_platform_Cocoa]=280 [test_WindowsCompat]=300)

if [[ ${3:-} == --one ]]; then
  bin=$4
  # Any other failure here fails this program with status 1: xargs would stop the whole run on 255,
  # which qemu-ppc answers when it cannot start a program.
  trap 'echo "$bin: FAILED: the runner stopped at line $LINENO"; exit 1' ERR
  # Tests that need a process of their own (as ctest runs them: tests-in-own-process.txt of the build)
  # run one filter at a time after the whole program, which runs without them, shuffled.
  own=()
  if [[ -f "$build/tests-in-own-process.txt" ]]; then
    while IFS= read -r entry; do
      [[ "${entry%%:*}" == "$bin" ]] && own+=("${entry#*:}")
    done <"$build/tests-in-own-process.txt"
  fi
  excluded=("${own[@]}")
  if [[ -n ${left_out[$bin]:-} ]]; then
    excluded+=("${left_out[$bin]}")
    echo "$bin: left out ${left_out[$bin]}: $why"
  fi
  filter=()
  if ((${#excluded[@]})); then
    joined=$(IFS=:; echo "${excluded[*]}")
    filter=(--gtest_filter="-$joined")
  fi
  qemu=(qemu-ppc -cpu "$cpu" -E "LD_LIBRARY_PATH=$top/build/ppc-sysroot/lib:/usr/powerpc-linux-gnu/lib"
    -E "LD_PRELOAD=$top/build/ppc-sysroot/lib/qemu-mffs-shim.so")
  unset DISPLAY
  [[ -z ${on_display[$bin]:-} || ${PPC_TESTS_DRAW:-0} != 1 ]] ||
    qemu=(xvfb-run -a -n "${on_display[$bin]}" -s "-screen 0 1280x1024x24" "${qemu[@]}")
  log="$build/Testing/ppc-$bin.log"
  seed=${GTEST_RANDOM_SEED:-1}
  cd "$build"
  own_failed=()
  for f in "${own[@]}"; do
    [[ ":${left_out[$bin]:-}:" == *":$f:"* ]] && continue
    "${qemu[@]}" "$build/$bin" --gtest_brief=1 --gtest_filter="$f" >"$log.own" 2>&1 || own_failed+=("$f")
  done
  if "${qemu[@]}" "$build/$bin" --gtest_brief=1 --gtest_shuffle --gtest_random_seed="$seed" "${filter[@]}" >"$log" 2>&1; then
    if ((${#own_failed[@]})); then
      echo "$bin: FAILED in a process of their own: ${own_failed[*]}"
      exit 1
    fi
    echo "$bin: passed ($(grep -oE '^\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$') tests whole, ${#own[@]} filters alone)"
    exit 0
  fi
  # The program failed or crashed as a whole, which fails it. Its failed tests (every test, after a
  # crash) run again alone, to tell a test's own fault from one that another test's leftovers cause.
  if grep -qE '^\[==========\] [0-9]+ tests? from .* ran' "$log"; then
    failed=$(sed -nE 's/^\[  FAILED  \] ([A-Za-z0-9_]+\.[A-Za-z0-9_/]+)( \(.*)?$/\1/p' "$log" | sort -u)
    verdict="FAILED as a whole (seed $seed): $(echo $failed | wc -w) failed"
  else
    verdict="FAILED as a whole (seed $seed): it crashed"
    failed=$("${qemu[@]}" "$build/$bin" --gtest_list_tests "${filter[@]}" |
      awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
  fi
  tail -n 30 "$log" | sed "s/^/$bin: | /"
  alone=()
  for t in $failed; do
    "${qemu[@]}" "$build/$bin" --gtest_filter="$t" >"$log.alone" 2>&1 || alone+=("$t")
  done
  if ((${#alone[@]})); then
    echo "$bin: $verdict; failing alone too: ${alone[*]}"
  else
    echo "$bin: $verdict; each of those passes alone"
  fi
  exit 1
fi

mkdir -p "$build/Testing"
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
unset WAYLAND_DISPLAY
export GTEST_RANDOM_SEED=${GTEST_RANDOM_SEED:-$((RANDOM + 1))}
echo "Test order seed: GTEST_RANDOM_SEED=$GTEST_RANDOM_SEED"
programs=$(find "$build" -maxdepth 1 -name 'test_*' -type f -perm -u+x -printf '%f\n' | sort)
if [[ -z $programs ]]; then
  echo "no test programs in $build" >&2
  exit 1
fi
report="$build/Testing/ppc-report.txt"
started=$SECONDS
status=0
xargs -P "${PPC_TEST_JOBS:-${PPC_JOBS:-$(nproc)}}" -I{} "$0" "$build" "$cpu" --one {} <<<"$programs" | tee "$report" ||
  status=$?
# A program passed only when its own run said so: one whose run died without a verdict failed too.
failed=()
for bin in $programs; do
  grep -qE "^$bin: passed " "$report" || failed+=("$bin")
done
summary="$(wc -w <<<"$programs") test programs under qemu-ppc -cpu $cpu, $((SECONDS - started)) s"
if ((status != 0 || ${#failed[@]})); then
  echo "$summary: ${#failed[@]} FAILED: ${failed[*]:-(xargs status $status)}"
  exit 1
fi
echo "$summary: all passed"
