#!/usr/bin/env bash
# The transfer-log pass over 10,000 verified uploads with descriptions, each
# credited with a line in the upload list and one in Callers.log, against a
# minimal C loop (bench/LogLoop.c) making the same file-system calls, the
# two in turn; medians of RUNS rounds. Each run starts from a fresh copy of
# the same logs.
# Usage: bash bench/transfer_log.sh BUILD-DIR   (UPLOADS sets the count, default 10000)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
count=${UPLOADS:-10000}
runs=${RUNS:-9}
pass=$build/bench/corvane_log_pass
loop=$build/bench/corvane_log_loop

# One BBS with the uploads; each timed run works on a copy of its logs.
doordir=$(fresh_bbs log)
"$fixture" uploads "$doordir/../UPLOADS" "$count" "$doordir/Corbim.log" 'C:\UPLOADS'
cp "$doordir/../UPLOADS/Sffiles.bbs" "$scratch/list.orig"
cp "$doordir/../BBS/Callers.log" "$scratch/callers.orig"
cp "$doordir/SFDOORS.DAT" "$scratch/info.orig"
cat >"$scratch/door-pass" <<RUN
#!/bin/sh
cp '$scratch/list.orig' ../UPLOADS/Sffiles.bbs && cp '$scratch/callers.orig' ../BBS/Callers.log &&
  cp '$scratch/info.orig' SFDOORS.DAT && exec '$pass'
RUN
cat >"$scratch/loop-pass" <<RUN
#!/bin/sh
cp '$scratch/list.orig' ../UPLOADS/Sffiles.bbs && cp '$scratch/callers.orig' ../BBS/Callers.log &&
  cp '$scratch/info.orig' SFDOORS.DAT && exec '$loop' Corbim.log ../UPLOADS ../UPLOADS/Sffiles.bbs ../BBS/Callers.log
RUN
chmod +x "$scratch/door-pass" "$scratch/loop-pass"

(cd "$doordir" && "$scratch/door-pass" >"$scratch/pass.out" 2>&1) || { echo "transfer_log: the pass failed" >&2; exit 1; }
credited=$(grep -c 'Of The Benchmark' "$doordir/../UPLOADS/Sffiles.bbs" || true)
[ "$credited" -eq "$count" ] || { echo "transfer_log: $credited of $count uploads credited" >&2; exit 1; }
# The door and the loop take turns, so both see the same load.
alternated "$runs" -- --dir "$doordir" "$scratch/door-pass" -- --dir "$doordir" "$scratch/loop-pass" >/dev/null
report_rounds "transfer-log pass over $count uploads" "$scratch/alt.a" "$scratch/alt.b" 1.5 s
# The stable figure beside the time: the instructions of one pass each
# (callgrind), from the same logs.
restore() { cp "$scratch/list.orig" "$doordir/../UPLOADS/Sffiles.bbs" && cp "$scratch/callers.orig" "$doordir/../BBS/Callers.log" &&
  cp "$scratch/info.orig" "$doordir/SFDOORS.DAT"; }
restore
door_instructions=$(instructions --dir "$doordir" "$pass")
restore
report_count "instructions of that pass" "$door_instructions" \
  "$(instructions --dir "$doordir" "$loop" Corbim.log ../UPLOADS ../UPLOADS/Sffiles.bbs ../BBS/Callers.log)" instructions
