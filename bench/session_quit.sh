#!/usr/bin/env bash
# A whole local session that quits at once (Enter at the welcome screen, Q
# at the main menu, the keys on stdin) against /bin/true, each run many
# times; the figure is the median wall time of a run.
# Usage: bash bench/session_quit.sh BUILD-DIR   (RUNS sets the count, default 200)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
runs=${RUNS:-200}
doordir=$(fresh_bbs session)
printf '\rQ' >"$scratch/keys"
printf '' >"$scratch/nokeys"
# The door's screen goes to a file: a real screen's speed is no part of the figure.
session=$(median "$runs" --warmup 5 --in "$scratch/keys" --out "$scratch/screen" --dir "$doordir" "$door")
grep -q "Returning to Spitfire BBS" "$scratch/screen" || { echo "session_quit: the session did not end at the menu" >&2; exit 1; }
reference=$(median "$runs" --warmup 5 --in "$scratch/nokeys" --out "$scratch/true.out" /bin/true)
report "whole local session, Enter then Q" "$session" "$reference" 5 s
