#!/usr/bin/env bash
# CPU used and wake-ups per minute while the door waits at the Enter prompt,
# once for a local session and once with a silent caller on a loopback
# telnet line, against corvane_idle_waiter (a C program waiting on the same
# descriptors with a one-second tick). The door and the waiter run in turn,
# ROUNDS rounds of a window each.
# Usage: bash bench/idle_cpu.sh BUILD-DIR   (IDLE_SECONDS sets the window, default 5; ROUNDS, default 7)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
seconds=${IDLE_SECONDS:-5}
rounds=${ROUNDS:-7}
probe=$build/bench/corvane_idle_cpu
waiter=$build/bench/corvane_idle_waiter
[ -x "$probe" ] && [ -x "$waiter" ] || { echo "idle_cpu: build first (make build)" >&2; exit 2; }

# measure KIND PROGRAM ROUND: one window, "CPU WAKE-UPS" a minute.
measure() {
  local dir
  dir=$(fresh_bbs "$1-$3")
  local opts=()
  if [ "$1" = caller ]; then caller_on_port "$dir"; opts=(--caller); fi
  "$probe" "${opts[@]}" --raw --seconds "$seconds" "$2" "$dir"
  rm -rf "$(dirname "$dir")"
}

for kind in local caller; do
  : >"$scratch/door.cpu" >"$scratch/waiter.cpu" >"$scratch/door.wake" >"$scratch/waiter.wake"
  for round in $(seq "$rounds"); do
    read -r cpu wake < <(measure "$kind" "$door" "$round")
    echo "$cpu" >>"$scratch/door.cpu"
    echo "$wake" >>"$scratch/door.wake"
    read -r cpu wake < <(measure "$kind" "$waiter" "$round")
    echo "$cpu" >>"$scratch/waiter.cpu"
    echo "$wake" >>"$scratch/waiter.wake"
  done
  what="idle at the Enter prompt, $kind session"
  [ "$kind" = caller ] && what="idle at the Enter prompt, silent caller on a loopback line"
  report_rounds "$what, CPU a minute, against the C waiter" "$scratch/door.cpu" "$scratch/waiter.cpu" 2 "CPU s"
  report_value "$what, wake-ups a minute" "$scratch/door.wake" 60 "wake-ups"
done
