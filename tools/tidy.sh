#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over every source of src/, on the
# compile_commands.json of a configured build; fails on any finding.
# Usage: bash tools/tidy.sh [BUILD-DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
db=$build/compile_commands.json
[ -f "$db" ] || { echo "tidy: no $db: configure the build first (make build)" >&2; exit 2; }
command -v clang-tidy >/dev/null || { echo "tidy: clang-tidy is not installed" >&2; exit 2; }

# The build's flags are GCC's; clang does not know every warning they name.
extra=-extra-arg=-Wno-unknown-warning-option
if command -v run-clang-tidy >/dev/null; then
  run-clang-tidy -quiet -p "$build" -j "$jobs" "$extra" "$PWD/src/"
else
  # Every source of src/ the build compiles, each once.
  /usr/bin/python3 -c '
import json, sys
files = sorted({e["file"] for e in json.load(open(sys.argv[1])) if e["file"].startswith(sys.argv[2])})
print("\0".join(files), end="")' "$db" "$PWD/src/" |
    xargs -0 -P "$jobs" -n 1 clang-tidy -quiet -p "$build" "$extra"
fi
echo "tidy: no findings"
