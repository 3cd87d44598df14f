#!/usr/bin/env bash
# Runs every benchmark of this folder against a build: bash bench/run.sh BUILD-DIR
# Each prints its own figure, a missed goal included; the run fails only when
# a benchmark could not measure (a build missing, the work not done).
set -uo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for bench in "$here"/*.sh; do
  case "$(basename "$bench")" in run.sh | lib.sh) continue ;; esac  # the runner and the shared helpers
  echo "== $(basename "$bench" .sh)"
  bash "$bench" "$build" || status=1
done
exit $status
