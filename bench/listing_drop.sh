#!/usr/bin/env bash
# The listing's read-and-drop (after "Q" the rest of Sffiles.bbs is read
# line by line and dropped) over a 270 MB file, against `wc -l` on the same
# file. The file is written once and read warm from the page cache by both.
# Usage: bash bench/listing_drop.sh BUILD-DIR   (LISTING_MB sets the size, default 270)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
megabytes=${LISTING_MB:-270}
runs=${RUNS:-9}
drop=$build/bench/corvane_listing_drop
mkdir -p "$scratch/area"
"$fixture" listing "$scratch/area/Sffiles.bbs" $((megabytes * 1000000))
# Both must see the same lines: a reader that stops early is no fast reader.
lines=$(cd "$scratch/area" && "$drop")
counted=$(wc -l <"$scratch/area/Sffiles.bbs")
[ "$lines" -eq "$counted" ] || { echo "listing_drop: dropped $lines lines, wc counts $counted" >&2; exit 1; }
figure=$(fastest "$runs" --warmup 1 --dir "$scratch/area" "$drop")
reference=$(fastest "$runs" --warmup 1 wc -l "$scratch/area/Sffiles.bbs")
report "read-and-drop of a ${megabytes} MB Sffiles.bbs ($lines lines)" "$figure" "$reference" 1.5 s
