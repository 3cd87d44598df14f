#!/usr/bin/env bash
# CPU used per minute while the door waits at the Enter prompt: once for a
# local session and once with a silent caller on a loopback telnet line.
# Usage: bash bench/idle_cpu.sh BUILD-DIR   (IDLE_SECONDS sets the window, default 10)
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
demo=$here/../demo
seconds=${IDLE_SECONDS:-10}
door=$build/corvane
probe=$build/bench/corvane_idle_cpu
[ -x "$door" ] && [ -x "$probe" ] || { echo "idle_cpu: build first (make build)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A fresh copy of the sample BBS; $2 and $3 become lines 5 and 6 (speed and
# port) of its door information file.
prepare() {
  local dir=$scratch/$1
  mkdir -p "$dir"
  for part in BBS DOOR FILES UPLOADS; do cp -R "$demo/$part" "$dir/"; done
  sed "s|@SCRATCH@|$dir|" "$demo/DOOR/Machine.cfg" >"$dir/DOOR/Machine.cfg"
  awk -v speed="$2" -v port="$3" 'BEGIN { ORS = "\r\n" } { sub(/\r$/, "") }
    NR == 5 { $0 = speed } NR == 6 { $0 = port } { print }' \
    "$demo/DOOR/SFDOORS.DAT" >"$dir/DOOR/SFDOORS.DAT"
  echo "$dir/DOOR"
}

status=0
"$probe" --seconds "$seconds" "$door" "$(prepare local 0 0)" || status=1
"$probe" --caller --seconds "$seconds" "$door" "$(prepare caller 9600 1)" || status=1
exit $status
