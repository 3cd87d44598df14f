#!/usr/bin/env bash
# Peak resident memory as the work grows a thousandfold: the listing's
# read-and-drop (270 KB against 270 MB), the transfer-log pass (10 against
# 100,000 uploads, ten thousandfold) and a session's menu passes ("?" at
# the main menu, 2 against 2,000 times). Flat means the large run's peak is
# within 10% (or 512 KB) of the small one's; for the log pass within 5%.
# Usage: bash bench/peak_memory.sh BUILD-DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"

peak_kb() { "$timeit" --runs 1 --warmup 0 "$@" | awk '{ print $3 }'; }
# flat WHAT SMALL LARGE [TIMES BOUND]: LARGE (TIMES the work, default a
# thousand times) against SMALL; BOUND, where given, is the only allowance.
flat() {
  awk -v what="$1" -v small="$2" -v large="$3" -v times="${4:-a thousand}" -v bound="${5:-}" 'BEGIN {
    allowed = bound != "" ? small * (bound - 1) : (small * 0.1 > 512 ? small * 0.1 : 512)
    printf "peak memory, %s: %d KB small, %d KB %s times larger, ratio %.2fx (goal: flat%s) ",
      what, small, large, times, large / small, bound != "" ? ", within " bound "x" : ""
    if (large - small <= allowed) print "ok"; else printf "goal missed by %d KB\n", large - small - allowed }'
}

for size in small large; do
  mkdir -p "$scratch/$size"
  "$fixture" listing "$scratch/$size/Sffiles.bbs" $([ $size = small ] && echo 270000 || echo 270000000)
done
flat "listing read-and-drop" "$(peak_kb --dir "$scratch/small" "$build/bench/corvane_listing_drop")" \
  "$(peak_kb --dir "$scratch/large" "$build/bench/corvane_listing_drop")"
rm -f "$scratch"/*/Sffiles.bbs

for count in 10 100000; do
  dir=$(fresh_bbs "log$count")
  "$fixture" uploads "$dir/../UPLOADS" "$count" "$dir/Corbim.log" 'C:\UPLOADS'
  eval "log_$count=\$(peak_kb --dir '$dir' '$build/bench/corvane_log_pass')"
done
flat "transfer-log pass" "$log_10" "$log_100000" "ten thousand" 1.05

for passes in 2 2000; do
  dir=$(fresh_bbs "menu$passes")
  { printf '\r'; head -c "$passes" /dev/zero | tr '\0' '?'; printf 'Q'; } >"$scratch/keys$passes"
  eval "menu_$passes=\$(peak_kb --in '$scratch/keys$passes' --dir '$dir' '$door')"
done
flat "menu passes" "$menu_2" "$menu_2000"
