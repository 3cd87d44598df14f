#!/usr/bin/env bash
# CPU used per minute by 32 doors waiting at their Enter prompts at once,
# each with a silent caller on its own loopback telnet line: a node machine
# with every line taken and nobody typing.
# Usage: bash bench/idle_many.sh BUILD-DIR   (IDLE_DOORS sets the count, default 32; IDLE_SECONDS the window, default 10)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
doors=${IDLE_DOORS:-32}
seconds=${IDLE_SECONDS:-10}
probe=$build/bench/corvane_idle_cpu
[ -x "$probe" ] || { echo "idle_many: build first (make build)" >&2; exit 2; }
dirs=()
for n in $(seq "$doors"); do
  dir=$(fresh_bbs "node$n")
  caller_on_port "$dir"
  dirs+=("$dir")
done
# The goal is a whole CPU second a minute for 32 doors, the same share for another count.
goal=$(awk -v n="$doors" 'BEGIN { printf "%.4f", n / 32 }')
"$probe" --caller --seconds "$seconds" --goal "$goal" "$door" "${dirs[@]}"
