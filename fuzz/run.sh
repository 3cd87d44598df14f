#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) and runs each on
# its seed corpus for a bounded time: FUZZ_SECONDS each (default 20), one
# after another, or all at once with FUZZ_PARALLEL=1. New
# inputs go to a scratch corpus under the build directory, never into the
# committed seeds. A crash stops the run with the target's report and the
# input that caused it (in the build directory).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath -m "${FUZZ_BUILD:-build-fuzz}")
SECONDS_EACH=${FUZZ_SECONDS:-20}
JOBS=$(nproc 2>/dev/null || echo 2)
targets=(DoorInfoFuzz DropFileFuzz DoorConfigFuzz AreaTableFuzz TransferLogFuzz ListingFuzz
         MachineConfigFuzz MachineConfigFileFuzz TelnetFuzz HardwareFuzz)

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target for its time; its report and the input that broke it on failure.
fuzz_one() {
  local target=$1
  local seeds=$PWD/fuzz/corpus/$target
  local work=$BUILD_DIR/fuzz-corpus/$target
  mkdir -p "$work" "$BUILD_DIR/fuzz-crashes"
  if ! "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_EACH" -max_len=8192 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$BUILD_DIR/fuzz-crashes/$target-" "$work" "$seeds" \
      2>"$BUILD_DIR/fuzz-$target.log"; then
    tail -n 60 "$BUILD_DIR/fuzz-$target.log"
    echo "== $target FAILED (log: $BUILD_DIR/fuzz-$target.log)"
    return 1
  fi
  echo "== $target: ${SECONDS_EACH}s clean"
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$BUILD_DIR/fuzz-$target.log" || true
}

status=0
if [ -n "${FUZZ_PARALLEL:-}" ]; then
  # FUZZ_PARALLEL=1: every target at once (one core each), for long runs.
  pids=()
  for target in "${targets[@]}"; do
    fuzz_one "$target" >"$BUILD_DIR/fuzz-$target.summary" 2>&1 &
    pids+=($!)
  done
  for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "$BUILD_DIR/fuzz-${targets[$i]}.summary"
  done
else
  for target in "${targets[@]}"; do
    echo "== $target: ${SECONDS_EACH}s"
    fuzz_one "$target" || status=1
  done
fi
exit $status
