#!/usr/bin/env bash
# Heap in use at its peak for a whole local session with an upload (Enter,
# B, N to the auto log-off question, the transfer program records one
# upload with its description, then Q), less the peak of an empty C++
# program. Counted by bench/HeapCount.c preloaded into the door alone.
# The door keeps host paths, so the session runs twice: in a BBS whose door
# directory's path is short, and in one whose path is 200 characters long.
# The goal holds for both.
# Usage: bash bench/heap_peak.sh BUILD-DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
counter=$build/bench/libcorvane_heap_count.so
empty=$build/bench/corvane_empty
standin=$build/corvane-standin
goal=12000

CORVANE_HEAP_OUT=$scratch/empty.peak LD_PRELOAD=$counter "$empty"
empty_peak=$(cat "$scratch/empty.peak")

# session NAME: the session in a fresh BBS at $scratch/NAME; prints the
# door directory's path length and the door's peak.
session() {
  local doordir root
  doordir=$(fresh_bbs "$1")
  root=$(dirname "$doordir")
  head -c 5000 /dev/urandom >"$root/UPLOADS/NEWGAME.ZIP"
  cat >"$doordir/Bimodem.com" <<RUN
#!/bin/sh
exec '$standin' --record '$doordir/Corbim.log' R ok 'C:\\UPLOADS\\NEWGAME.ZIP' 'A new game of skill for the heap count'
RUN
  chmod +x "$doordir/Bimodem.com"
  printf '\rBNQ' >"$scratch/keys"
  (cd "$doordir" && CORVANE_HEAP_OUT=$scratch/door.peak LD_PRELOAD=$counter "$door" <"$scratch/keys" >"$scratch/screen" 2>&1) ||
    { echo "heap_peak: the session failed" >&2; exit 1; }
  grep -q "NEWGAME.ZIP" "$root/UPLOADS/Sffiles.bbs" || { echo "heap_peak: the upload was not credited" >&2; exit 1; }
  echo "${#doordir} $(cat "$scratch/door.peak")"
}

short=$(session s)
# The long path: a folder name filling the door directory's path to 200.
pad=$((200 - ${#scratch} - 1 - 5))  # "$scratch/" PAD "/DOOR"
long=$(session "$(head -c "$pad" /dev/zero | tr '\0' p)")
for figures in "$short" "$long"; do
  read -r length door_peak <<<"$figures"
  awk -v d="$door_peak" -v e="$empty_peak" -v goal="$goal" -v chars="$length" 'BEGIN {
    printf "heap at its peak, session with an upload, door directory of %d characters: %d bytes, empty C++ program %d bytes, difference %d bytes (goal <= %d, %.2fx of the goal) ",
      chars, d, e, d - e, goal, (d - e) / goal
    if (d - e <= goal) print "ok"; else printf "goal missed by %d bytes\n", d - e - goal }'
done
