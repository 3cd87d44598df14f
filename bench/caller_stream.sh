#!/usr/bin/env bash
# The listing of a 50 MB area as a caller on a loopback telnet line receives
# it (pressing Enter at every page prompt), against socat sending the same
# file over loopback to a reader. Both are timed from the first byte asked
# for to the last byte read, and their CPU time is taken (the door's for its
# whole session); medians of RUNS rounds, the two in turn.
# Usage: bash bench/caller_stream.sh BUILD-DIR   (LISTING_MB sets the size, default 50)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
megabytes=${LISTING_MB:-50}
runs=${RUNS:-3}
stream=$build/bench/corvane_caller_stream
command -v socat >/dev/null || { echo "caller_stream: socat is not installed, skipped"; exit 0; }

"$fixture" listing "$scratch/Sffiles.bbs" $((megabytes * 1000000))
lines=$(wc -l <"$scratch/Sffiles.bbs")
# The door and socat take turns, run after run, so both see the same load;
# the medians are compared.
: >"$scratch/door.runs" >"$scratch/socat.runs" >"$scratch/door.cpu" >"$scratch/socat.cpu"
for run in $(seq "$runs"); do
  doordir=$(fresh_bbs "caller$run")
  # A caller on port 1 at 9600; the first area holds the large list.
  caller_on_port "$doordir"
  cp "$scratch/Sffiles.bbs" "$doordir/../FILES/UTILS/Sffiles.bbs"
  read -r seconds bytes pages retries slowest slow cpu < <("$stream" door "$door" "$doordir")
  [ "${CALLER_STREAM_VERBOSE:-}" ] && echo "run $run: $seconds s, $bytes bytes, $pages pages, $retries keys pressed again, slowest answer $slowest s, $slow answers over 5 ms, door CPU $cpu s" >&2
  # Every line is shown padded to 80 columns: a listing that stops early is no fast one.
  [ "$bytes" -ge $((lines * 80)) ] || { echo "caller_stream: the caller got $bytes bytes for $lines lines" >&2; exit 1; }
  [ "$pages" -eq $((lines / 23)) ] || { echo "caller_stream: $pages page prompts for $lines lines" >&2; exit 1; }
  rm -rf "$(dirname "$doordir")"
  echo "$seconds" >>"$scratch/door.runs"
  echo "$cpu" >>"$scratch/door.cpu"
  read -r seconds bytes cpu < <("$stream" reference socat -u "OPEN:$scratch/Sffiles.bbs" "TCP:127.0.0.1:@PORT@")
  [ "$bytes" -eq "$(stat -c %s "$scratch/Sffiles.bbs")" ] || { echo "caller_stream: socat sent $bytes bytes" >&2; exit 1; }
  echo "$seconds" >>"$scratch/socat.runs"
  echo "$cpu" >>"$scratch/socat.cpu"
done
best=$(median_of "$scratch/door.runs")
reference=$(median_of "$scratch/socat.runs")
report "listing of a ${megabytes} MB area to a telnet caller ($lines lines, $pages pages)" "$best" "$reference" 20 s
report "CPU of that session (the door's, user and system) against socat's" \
  "$(median_of "$scratch/door.cpu")" "$(median_of "$scratch/socat.cpu")" 20 "CPU s"
