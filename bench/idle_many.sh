#!/usr/bin/env bash
# CPU used and wake-ups per minute of 32 doors waiting at their Enter
# prompts at once, each with a silent caller on its own loopback telnet
# line: a node machine with every line taken and nobody typing. ROUNDS
# rounds, each 32 fresh doors and one window over all of them.
# Usage: bash bench/idle_many.sh BUILD-DIR   (IDLE_DOORS sets the count, default 32; IDLE_SECONDS the window, default 5; ROUNDS, default 7)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
doors=${IDLE_DOORS:-32}
seconds=${IDLE_SECONDS:-5}
rounds=${ROUNDS:-7}
probe=$build/bench/corvane_idle_cpu
[ -x "$probe" ] || { echo "idle_many: build first (make build)" >&2; exit 2; }
: >"$scratch/cpu" >"$scratch/wake"
for round in $(seq "$rounds"); do
  dirs=()
  for n in $(seq "$doors"); do
    dir=$(fresh_bbs "node$n")
    caller_on_port "$dir"
    dirs+=("$dir")
  done
  read -r cpu wake < <("$probe" --caller --raw --seconds "$seconds" "$door" "${dirs[@]}")
  echo "$cpu" >>"$scratch/cpu"
  echo "$wake" >>"$scratch/wake"
done
# The goal is 0.3 CPU s a minute for 32 doors, the same share for another count.
goal=$(awk -v n="$doors" 'BEGIN { printf "%.4f", 0.3 * n / 32 }')
report_value "$doors doors idle at once, each with a silent caller, CPU a minute" "$scratch/cpu" "$goal" "CPU s"
report_value "$doors doors idle at once, wake-ups a minute of them all" "$scratch/wake" $((60 * doors)) "wake-ups"
