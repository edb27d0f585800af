#!/usr/bin/env bash
# Runs the test programs of a PowerPC build under qemu-ppc, each whole in one process with its tests
# shuffled and on a virtual display of its own, PPC_TEST_JOBS at a time (default PPC_JOBS, else one
# per processor). The order's seed is GTEST_RANDOM_SEED, else one drawn for the run and printed, so a
# failing order can be run again. A program that fails or crashes fails the run (the exit status is 1
# and the last line names the programs that failed); its failed tests (all of them, after a crash)
# then run again alone, and the report says which fail alone too. A test of the game program's that
# skips fails its program too (on the display of its own every one of them can run); the tests other
# programs skip are named in their lines. The game program's test, which starts the game again and
# again and would end the run alone, runs in parts side by side, each a share of its tests (gtest's
# sharding), each on a display of its own; the report names them "test_GameWrapper (part 1 of 2)".
#   tools/ppc/run-tests.sh BUILD_DIR QEMU_CPU
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd) cpu=$2

# Every program runs on a virtual display of its own (tools/test/on-own-display.sh: Xvfb takes a free
# number itself, so runs side by side never race for one), so its drawing tests draw with the
# sysroot's Mesa (softpipe): windows of programs drawing at once on one display would overlap. Tests
# left out, each with why:
declare -A left_out=(
  [test_logo]="LogoAnimation.PlaysItsPhasesForTheirFramesAndLeavesTheGamesTexturesAlone"
  [test_GameWrapper]="SampleGame.*:PlayerI1.TheSampleGamePlaysItsScriptedSession"
  [test_platform_QuickTime]="MovieView.APictureDrawnInTheWindowMatchesTheDecodedOne"
)
declare -A why=(
  [test_logo]="softpipe draws the logo's build-up frame otherwise than the reference picture (on x86 too)"
  [test_GameWrapper]="they play the sample game on the display, tens of minutes under qemu; prefs-check.sh plays its session and frame-check.sh draws its frame"
  [test_platform_QuickTime]="the movie plays at its own pace, and under qemu pictures that come late are dropped (19 of the 24 shown, 20 asked)"
)

# The programs run in parts, and how many.
declare -A parts=([test_GameWrapper]=2)
# The name a run's lines start with: its program's, or for "program@K", the Kth part (from 1) of a
# program run in parts, "program (part K of N)".
run_name() {
  if [[ $1 == *@* ]]; then
    echo "${1%@*} (part ${1##*@} of ${parts[${1%@*}]})"
  else
    echo "$1"
  fi
}

if [[ ${3:-} == --one ]]; then
  bin=${4%@*} part="" name=$(run_name "$4")
  [[ $4 != *@* ]] || part=${4##*@}
  # Runs a command with gtest told the part's share of the tests.
  in_part() {
    if [[ -n $part ]]; then
      GTEST_TOTAL_SHARDS=${parts[$bin]} GTEST_SHARD_INDEX=$((part - 1)) "$@"
    else
      "$@"
    fi
  }
  # Each verdict says how long the program's runs took, so the slowest programs under the emulator show.
  started=$SECONDS
  took() { echo "$((SECONDS - started)) s"; }
  # Any other failure here fails this program with status 1: xargs would stop the whole run on 255,
  # which qemu-ppc answers when it cannot start a program.
  trap 'echo "$name: FAILED: the runner stopped at line $LINENO"; exit 1' ERR
  # Tests that need a process of their own (as ctest runs them: tests-in-own-process.txt of the build)
  # run one filter at a time after the whole program, which runs without them, shuffled.
  own=()
  # They run in the first part only.
  if [[ -f "$build/tests-in-own-process.txt" && ${part:-1} == 1 ]]; then
    while IFS= read -r entry; do
      [[ "${entry%%:*}" == "$bin" ]] && own+=("${entry#*:}")
    done <"$build/tests-in-own-process.txt"
  fi
  excluded=("${own[@]}")
  if [[ -n ${left_out[$bin]:-} ]]; then
    excluded+=("${left_out[$bin]}")
    echo "$name: left out ${left_out[$bin]}: ${why[$bin]}"
  fi
  filter=()
  if ((${#excluded[@]})); then
    joined=$(IFS=:; echo "${excluded[*]}")
    filter=(--gtest_filter="-$joined")
  fi
  # Each run has a limit (PPC_TEST_TIMEOUT seconds, default 2400, as ctest's): a program that hangs
  # fails with what it wrote rather than stalling the stage; timeout ends its whole process group.
  limit=${PPC_TEST_TIMEOUT:-2400}
  qemu=(timeout --kill-after=30 "$limit" "$top/tools/test/on-own-display.sh" qemu-ppc -cpu "$cpu" -E "LD_LIBRARY_PATH=$top/build/ppc-sysroot/lib:/usr/powerpc-linux-gnu/lib"
    -E "LD_PRELOAD=$top/build/ppc-sysroot/lib/qemu-mffs-shim.so")
  # That group is timeout's own, which a signal to this runner's (the build script's end) does not
  # reach: the run goes on in the background while the runner waits, and the runner's end passes
  # the signal on to timeout, which ends the group as at its limit. Only a run this shell knows to
  # be running is signalled.
  run=""
  source "$top/tools/test/jobs.sh"
  limited() {
    "${qemu[@]}" "$@" &
    run=$!
    wait "$run"
  }
  trap '[[ -z $run ]] || ! running "$run" || kill -TERM "$run" 2>/dev/null; exit 143' TERM INT HUP
  # The tests a run skipped, from its XML report (which goes once read).
  skipped=()
  note_skipped() {
    [[ -f $1 ]] || return 0
    local test
    while IFS= read -r test; do
      skipped+=("$test")
    done < <(sed -nE 's/^ *<testcase name="([^"]+)".* result="skipped".* classname="([^"]+)".*$/\2.\1/p' "$1")
    rm -f "$1"
  }
  unset DISPLAY
  log="$build/Testing/ppc-$bin${part:+-part$part}.log"
  seed=${GTEST_RANDOM_SEED:-1}
  cd "$build"
  own_failed=()
  for f in "${own[@]}"; do
    [[ ":${left_out[$bin]:-}:" == *":$f:"* ]] && continue
    if ! limited "$build/$bin" --gtest_brief=1 --gtest_filter="$f" --gtest_output="xml:$log.own.xml" >"$log.own" 2>&1; then
      own_failed+=("$f")
    elif grep -qE '^\[==========\] 0 tests from 0 test suites ran' "$log.own"; then
      # A filter that names no test (one renamed since) would pass having run nothing.
      own_failed+=("$f (names no test)")
    fi
    note_skipped "$log.own.xml"
  done
  whole=0
  in_part limited "$build/$bin" --gtest_brief=1 --gtest_shuffle --gtest_random_seed="$seed" "${filter[@]}" \
    --gtest_output="xml:$log.xml" >"$log" 2>&1 || whole=$?
  note_skipped "$log.xml"
  if ((whole == 0)); then
    if ((${#own_failed[@]})); then
      echo "$name: FAILED in a process of their own: ${own_failed[*]} (in $(took))"
      exit 1
    fi
    if ((${#skipped[@]})) && [[ $bin == test_GameWrapper ]]; then
      echo "$name: FAILED: ${#skipped[@]} skipped: ${skipped[*]} (in $(took))"
      exit 1
    fi
    echo "$name: passed ($(grep -oE '^\[  PASSED  \] [0-9]+' "$log" | grep -oE '[0-9]+$') tests whole, ${#own[@]} filters alone${skipped[*]:+; skipped: ${skipped[*]}}) in $(took)"
    exit 0
  fi
  # A program that ran past its limit is not run again test by test: each could hang as long.
  if ((whole == 124 || whole == 137)); then
    tail -n 30 "$log" | sed "s/^/$name: | /"
    echo "$name: FAILED as a whole (seed $seed): still running after $limit s, ended (in $(took))"
    exit 1
  fi
  # The program failed or crashed as a whole, which fails it. Its failed tests (every test, after a
  # crash) run again alone, to tell a test's own fault from one that another test's leftovers cause.
  if grep -qE '^\[==========\] [0-9]+ tests? from .* ran' "$log"; then
    failed=$(sed -nE 's/^\[  FAILED  \] ([A-Za-z0-9_]+\.[A-Za-z0-9_/]+)( \(.*)?$/\1/p' "$log" | sort -u)
    verdict="FAILED as a whole (seed $seed): $(echo $failed | wc -w) failed ($(echo $failed))"
    # What each failure said (the report's tail may show only later tests' lines).
    awk '/: Failure$/ { shown = 0; on = 1 } on && shown < 40 { print; shown++ } /^\[  FAILED  \]/ { on = 0 }' "$log" |
      sed "s/^/$name: ! /"
  else
    verdict="FAILED as a whole (seed $seed): it crashed"
    failed=$(in_part "${qemu[@]}" "$build/$bin" --gtest_list_tests "${filter[@]}" |
      awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
  fi
  tail -n 30 "$log" | sed "s/^/$name: | /"
  alone=()
  for t in $failed; do
    limited "$build/$bin" --gtest_filter="$t" >"$log.alone" 2>&1 || alone+=("$t")
  done
  if ((${#alone[@]})); then
    echo "$name: $verdict; failing alone too: ${alone[*]} (in $(took))"
  else
    echo "$name: $verdict; each of those passes alone (in $(took))"
  fi
  exit 1
fi

mkdir -p "$build/Testing"
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
unset WAYLAND_DISPLAY
export GTEST_RANDOM_SEED=${GTEST_RANDOM_SEED:-$((RANDOM + 1))}
# Under the emulator the engine's shutdown takes ten times as long or more: the bound a game gets to
# end after a quit before the shell ends it (5 s natively) grows with it.
export QUORVANE_QUIT_SECONDS=${QUORVANE_QUIT_SECONDS:-60}
echo "Test order seed: GTEST_RANDOM_SEED=$GTEST_RANDOM_SEED"
# The programs that take longest under the emulator (they start the game and the engine, again and
# again) start first, so that the run does not end on one of them alone with processors idle.
programs=$(find "$build" -maxdepth 1 -name 'test_*' -type f -perm -u+x -printf '%f\n' |
  awk '{ print ($0 == "test_GameWrapper" ? 0 : $0 == "test_engine" ? 1 : 2), $0 }' | sort -k1,1n -k2 | cut -d' ' -f2)
if [[ -z $programs ]]; then
  echo "no test programs in $build" >&2
  exit 1
fi
# The runs: a program, or each of its parts.
runs=()
for bin in $programs; do
  if [[ -n ${parts[$bin]:-} ]]; then
    for ((k = 1; k <= parts[$bin]; k++)); do
      runs+=("$bin@$k")
    done
  else
    runs+=("$bin")
  fi
done
report="$build/Testing/ppc-report.txt"
started=$SECONDS
status=0
printf '%s\n' "${runs[@]}" | xargs -P "${PPC_TEST_JOBS:-${PPC_JOBS:-$(nproc)}}" -I{} "$0" "$build" "$cpu" --one {} |
  tee "$report" || status=$?
# A program passed only when each of its runs said so: one whose run died without a verdict failed too.
failed=()
for run in "${runs[@]}"; do
  label=$(run_name "$run")
  awk -v passed="$label: passed " 'index($0, passed) == 1 { found = 1 } END { exit !found }' "$report" || failed+=("$label")
done
summary="$(wc -w <<<"$programs") test programs under qemu-ppc -cpu $cpu, $((SECONDS - started)) s"
if ((status != 0 || ${#failed[@]})); then
  echo "$summary: ${#failed[@]} FAILED: ${failed[*]:-(xargs status $status)}"
  exit 1
fi
echo "$summary: all passed"
