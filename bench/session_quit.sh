#!/usr/bin/env bash
# A whole local session that quits at once (Enter at the welcome screen, Q
# at the main menu, the keys on stdin) against corvane_quit_reference, a
# minimal C program that reads the same three files in the same BBS copy
# and writes two screens. The two run in turn, round after round; the figure
# is the median wall time of a run, with the range of the rounds.
# Usage: bash bench/session_quit.sh BUILD-DIR   (RUNS sets the count, default 200)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
runs=${RUNS:-200}
reference=$build/bench/corvane_quit_reference
[ -x "$reference" ] || { echo "session_quit: build first (make build)" >&2; exit 2; }
doordir=$(fresh_bbs session)
printf '\rQ' >"$scratch/keys"
# The screens go to files: a real screen's speed is no part of the figure.
alternated "$runs" \
  -- --in "$scratch/keys" --out "$scratch/screen" --dir "$doordir" "$door" \
  -- --in "$scratch/keys" --out "$scratch/reference.out" --dir "$doordir" "$reference" >/dev/null
grep -q "Returning to Spitfire BBS" "$scratch/screen" || { echo "session_quit: the session did not end at the menu" >&2; exit 1; }
[ "$(wc -l <"$scratch/reference.out")" -eq 50 ] || { echo "session_quit: the reference did not read its files" >&2; exit 1; }
report_rounds "whole local session, Enter then Q, against a C program reading the same three files" \
  "$scratch/alt.a" "$scratch/alt.b" 1.2 s
# The stable figures beside the time: instructions (callgrind), system
# calls (strace) and page faults, each side run alone the same way.
run_door=(--in "$scratch/keys" --out "$scratch/screen" --dir "$doordir" "$door")
run_reference=(--in "$scratch/keys" --out "$scratch/reference.out" --dir "$doordir" "$reference")
report_count "instructions of that session" "$(instructions "${run_door[@]}")" \
  "$(instructions "${run_reference[@]}")" instructions
report_count "system calls of that session" "$(system_calls "${run_door[@]}")" \
  "$(system_calls "${run_reference[@]}")" "system calls" 1.2
report_count "page faults of that session" "$(page_faults 21 "${run_door[@]}")" \
  "$(page_faults 21 "${run_reference[@]}")" "page faults" 1.2
