#!/usr/bin/env bash
# The listing's drop after "q" in the real door: a local session (Enter at
# the welcome screen, L, S to list the first area, q at the first page
# prompt, Enter, R, Q) over a 270 MB Sffiles.bbs, less the same session over
# an empty list, against `wc -l` on the same warm file. The three are run in
# turn, round after round, and the medians compared; the session's peak
# resident set must be the same with the big list as with the empty one.
# Usage: bash bench/listing_drop.sh BUILD-DIR   (LISTING_MB sets the size, default 270; RUNS the rounds, default 9)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
megabytes=${LISTING_MB:-270}
runs=${RUNS:-9}

big=$(fresh_bbs big)
empty=$(fresh_bbs empty)
"$fixture" listing "$big/../FILES/UTILS/Sffiles.bbs" $((megabytes * 1000000))
: >"$empty/../FILES/UTILS/Sffiles.bbs"
list=$big/../FILES/UTILS/Sffiles.bbs
lines=$(wc -l <"$list")
printf '\rLSq\rRQ' >"$scratch/keys"

# The work must really be done: one page prompt, then the session goes on to its end.
(cd "$big" && "$door" <"$scratch/keys" >"$scratch/screen" 2>&1) || { echo "listing_drop: the session failed" >&2; exit 1; }
prompts=$(grep -c "to quit the listing" "$scratch/screen" || true)
[ "$prompts" -eq 1 ] || { echo "listing_drop: $prompts page prompts, expected 1" >&2; exit 1; }
grep -q "Returning to Spitfire BBS" "$scratch/screen" || { echo "listing_drop: the session did not end at the menu" >&2; exit 1; }

: >"$scratch/big.runs" >"$scratch/empty.runs" >"$scratch/wc.runs"
for _ in $(seq $((runs + 1))); do  # the first round warms the file and the caches and is dropped
  "$timeit" --runs 1 --in "$scratch/keys" --out "$scratch/screen" --dir "$big" "$door" >>"$scratch/big.runs"
  "$timeit" --runs 1 --in "$scratch/keys" --out "$scratch/screen" --dir "$empty" "$door" >>"$scratch/empty.runs"
  "$timeit" --runs 1 wc -l "$list" >>"$scratch/wc.runs"
done
# The medians of every round but the first.
column_median() { tail -n +2 "$1" | awk '{ print $1 }' >"$1.seconds" && median_of "$1.seconds"; }
session=$(column_median "$scratch/big.runs")
bare=$(column_median "$scratch/empty.runs")
reference=$(column_median "$scratch/wc.runs")
figure=$(awk -v a="$session" -v b="$bare" 'BEGIN { printf "%.6f", a - b }')
report "drop of a ${megabytes} MB Sffiles.bbs after q, real session less empty list ($lines lines; sessions $session s and $bare s)" "$figure" "$reference" 1.2 s
bigKb=$(sort -n -k3 "$scratch/big.runs" | tail -1 | awk '{ print $3 }')
emptyKb=$(sort -n -k3 "$scratch/empty.runs" | tail -1 | awk '{ print $3 }')
awk -v b="$bigKb" -v e="$emptyKb" 'BEGIN {
  printf "peak resident set of that session: %d KB, %d KB with an empty list, difference %d KB (goal <= 64 KB) ", b, e, b - e
  if (b - e <= 64) print "ok"; else printf "goal missed by %d KB\n", b - e - 64 }'
