#!/usr/bin/env bash
# Runs the fuzz targets of the sanitizer build, build/asan (configured as test.sh configures it: clang
# with ASan, UBSan and libFuzzer's coverage instrumentation in every library; libFuzzer itself links
# into the fuzz targets only), building them first if needed, writes their seeds with the engine's own
# writers, and runs each target for SECONDS (default 600). Seeds, corpora, findings and logs live in
# build/fuzz: corpora grow in build/fuzz/corpus/<target>; a finding is kept in
# build/fuzz/findings/<target>/ and fails the run. FUZZ_JOBS targets run at a time (default: one per
# processor). An input that takes more than 5 s counts as a hang (inputs take milliseconds; the margin
# is for a loaded machine).
#
#     tools/fuzz.sh [SECONDS] [TARGET...]      (targets: archive meta_stream ... without "fuzz_")
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift $(($# > 0 ? 1 : 0))
programs="$top/build/asan"
build="$top/build/fuzz"
cmake -S "$top" -B "$programs" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_TESTS=ON -DENGINE_FUZZ=ON -DENGINE_BENCH=OFF -DENGINE_UNITY_BATCH_SIZE=32 \
  -DENGINE_FUZZ_COMPILE_OPTIONS="${FUZZ_COMPILE_OPTIONS-}" >/dev/null
cmake --build "$programs" --target fuzz
mkdir -p "$build"
# The targets run in build/fuzz, whatever folder the script is run from: what lies in the caller's
# folder (the checkout's own folders, from its top) never stands in for a file a reader looks for.
cd "$build"
rm -rf "$build/seeds"
"$programs/MakeFuzzSeeds" "$build/seeds"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for program in "$programs"/fuzz_*; do
    [[ -x "$program" ]] && targets+=("${program##*/fuzz_}")
  done
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
# The sanitizers' interceptor of __tls_get_addr (clang up to 16) can read a block of dynamic TLS as an
# old glibc's header and crash LeakSanitizer's tracer at exit ("Tracer caught signal 11"): it stays off.
export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The sound target makes its buffers on OpenAL Soft's output that plays nothing.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
jobs=${FUZZ_JOBS:-$(nproc)}
# Runs one target; its result line goes to build/fuzz/logs/<target>.result.
run_target() {
  local target=$1
  local corpus="$build/corpus/$target" findings="$build/findings/$target" log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings"
  if "$programs/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
       -artifact_prefix="$findings/" "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
    echo "fuzz_$target: $(grep -ao 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -1)" >"$log.result"
  else
    echo "fuzz_$target: FAILED (input in $findings/, log $log)" >"$log.result"
  fi
}
mkdir -p "$build/logs"
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait
failed=()
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  cat "$log.result"
  if grep -q FAILED "$log.result"; then
    tail -n 40 "$log"
    failed+=("$target")
  fi
done
((${#failed[@]} == 0))
