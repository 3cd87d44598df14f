#!/usr/bin/env bash
# Runs a local session of the door in a fresh copy of the sample BBS, with
# this terminal as the sysop's console. Usage: bash demo/run.sh build/corvane
set -euo pipefail
door=$(realpath "${1:-build/corvane}")
demo=$(cd "$(dirname "$0")" && pwd)
scratch=${CORVANE_DEMO_DIR:-$PWD/demo-run}

[ -x "$door" ] || { echo "demo: no door binary at $door (run make first)" >&2; exit 1; }

# A fresh copy each time, so every run starts from the BBS as shipped.
rm -rf "$scratch"
mkdir -p "$scratch"
for part in BBS DOOR FILES UPLOADS; do cp -R "$demo/$part" "$scratch/"; done
sed "s|@SCRATCH@|$scratch|" "$demo/DOOR/Machine.cfg" >"$scratch/DOOR/Machine.cfg"

cd "$scratch/DOOR"
status=0
"$door" || status=$?
echo
echo "demo: corvane ended with exit code $status; the BBS as it left it is in $scratch"
exit "$status"
