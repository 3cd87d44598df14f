#!/usr/bin/env bash
# The listing of a 50 MB area as a caller on a loopback telnet line receives
# it, pressing Enter at every page prompt, against corvane_paged_reference:
# a C server sending the caller the same bytes with the same paging (a page,
# the prompt, wait for the key) and writing the same console copy. A first
# round records the door's session for the reference (CALLER_STREAM_CAPTURE)
# and has the reference serve it once recorded again: the two recordings
# must be the same, byte for byte. Then the two run in turn, RUNS rounds,
# timed from the list key to the Enter prompt after the last line, with the
# CPU time of each process for its whole session.
# Usage: bash bench/caller_stream.sh BUILD-DIR   (LISTING_MB sets the size, default 50; RUNS, default 7)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
megabytes=${LISTING_MB:-50}
runs=${RUNS:-7}
stream=$build/bench/corvane_caller_stream
reference=$build/bench/corvane_paged_reference
[ -x "$stream" ] && [ -x "$reference" ] || { echo "caller_stream: build first (make build)" >&2; exit 2; }

"$fixture" listing "$scratch/Sffiles.bbs" $((megabytes * 1000000))
lines=$(wc -l <"$scratch/Sffiles.bbs")

# door_dir NAME: a fresh BBS with a caller on port 1 and the large list in
# its first area.
door_dir() {
  local dir
  dir=$(fresh_bbs "$1")
  caller_on_port "$dir"
  cp "$scratch/Sffiles.bbs" "$dir/../FILES/UTILS/Sffiles.bbs"
  echo "$dir"
}

# run PROGRAM DIR: one session; checks it and leaves "SECONDS CPU" in
# $scratch/one.
run() {
  local seconds bytes pages retries slowest slow cpu
  read -r seconds bytes pages retries slowest slow cpu < <("$stream" door "$1" "$2")
  [ "${CALLER_STREAM_VERBOSE:-}" ] && echo "$(basename "$1"): $seconds s, $bytes bytes, $pages pages, $retries keys pressed again, slowest answer $slowest s, $slow answers over 5 ms, CPU $cpu s" >&2
  # Every line is shown padded to 80 columns: a listing that stops early is no fast one.
  [ "$bytes" -ge $((lines * 80)) ] || { echo "caller_stream: the caller got $bytes bytes for $lines lines" >&2; exit 1; }
  [ "$pages" -eq $((lines / 23)) ] || { echo "caller_stream: $pages page prompts for $lines lines" >&2; exit 1; }
  echo "$seconds $cpu" >"$scratch/one"
}

# The door's session recorded, and served again by the reference.
doordir=$(door_dir record)
CALLER_STREAM_CAPTURE=$scratch/door.cap run "$door" "$doordir"
rm -rf "$(dirname "$doordir")"
refdir=$(fresh_bbs paged)
for part in "" .console .index; do mv "$scratch/door.cap$part" "$refdir/Stream.cap$part"; done
CALLER_STREAM_CAPTURE=$scratch/reference.cap run "$reference" "$refdir"
cmp "$refdir/Stream.cap" "$scratch/reference.cap" ||
  { echo "caller_stream: the reference did not send the caller what the door sent" >&2; exit 1; }
cmp "$refdir/Stream.cap.console" "$scratch/reference.cap.console" ||
  { echo "caller_stream: the reference did not write the door's console copy" >&2; exit 1; }
rm -f "$scratch"/reference.cap*

: >"$scratch/door.runs" >"$scratch/reference.runs" >"$scratch/door.cpu" >"$scratch/reference.cpu"
for round in $(seq "$runs"); do
  doordir=$(door_dir "caller$round")
  run "$door" "$doordir"
  read -r seconds cpu <"$scratch/one"
  rm -rf "$(dirname "$doordir")"
  echo "$seconds" >>"$scratch/door.runs"
  echo "$cpu" >>"$scratch/door.cpu"
  run "$reference" "$refdir"
  read -r seconds cpu <"$scratch/one"
  echo "$seconds" >>"$scratch/reference.runs"
  echo "$cpu" >>"$scratch/reference.cpu"
done
report_rounds "listing of a ${megabytes} MB area to a telnet caller ($lines lines), wall, against the paged C reference" \
  "$scratch/door.runs" "$scratch/reference.runs" 1.3 s
report_rounds "CPU of that session, user and system, against the reference's" \
  "$scratch/door.cpu" "$scratch/reference.cpu" 1.8 "CPU s"

# The stable figure: the instructions of a whole session over a smaller
# area (CALLER_STREAM_COUNT_MB, default 1) under callgrind, the door's and
# then the reference's serving the door's recording, a byte the caller got.
# Goal: at most 200 a byte for the door.
if command -v valgrind >/dev/null; then
  "$fixture" listing "$scratch/Sffiles.bbs" $((${CALLER_STREAM_COUNT_MB:-1} * 1000000))
  lines=$(wc -l <"$scratch/Sffiles.bbs")
  counted() {
    printf '#!/bin/sh\nexec valgrind --tool=callgrind --callgrind-out-file=%s %s "$@"\n' "$scratch/$1.cg" "$2" >"$scratch/$1.counted"
    chmod +x "$scratch/$1.counted"
    echo "$scratch/$1.counted"
  }
  doordir=$(door_dir counted)
  CALLER_STREAM_CAPTURE=$scratch/door.cap run "$(counted door "$door")" "$doordir"
  refdir=$(fresh_bbs counted-paged)
  for part in "" .console .index; do mv "$scratch/door.cap$part" "$refdir/Stream.cap$part"; done
  run "$(counted reference "$reference")" "$refdir"
  bytes=$(stat -c %s "$refdir/Stream.cap")
  awk -v bytes="$bytes" -v mb="${CALLER_STREAM_COUNT_MB:-1}" -v door="$(awk '/^summary:/ { print $2 }' "$scratch/door.cg")" \
    -v ref="$(awk '/^summary:/ { print $2 }' "$scratch/reference.cg")" 'BEGIN {
    a = door / bytes
    printf "instructions of a session listing a %d MB area: %d, %.1f a byte sent (%d bytes), reference %d, %.1f a byte (goal <= 200 a byte) ",
      mb, door, a, bytes, ref, ref / bytes
    if (a <= 200) print "ok"; else printf "goal missed by %.1f a byte\n", a - 200 }'
else
  echo "instructions of the caller stream: not counted (no valgrind on this machine)"
fi
