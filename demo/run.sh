#!/usr/bin/env bash
# Runs a session of the door in a fresh copy of the sample BBS, with this
# terminal as the sysop's console. The demo's Bimodem.com is the stand-in
# transfer program (build/corvane-standin), which "uploads" DEMO.TXT.
#
#   bash demo/run.sh [build/corvane]                  a local session
#   bash demo/run.sh --telnet PORT [--line utf8|auto|cp437] [build/corvane]
#       a caller on com1 over telnet: the door waits on 127.0.0.1:PORT; call
#       it from a second terminal with `telnet 127.0.0.1 PORT`. The line is
#       marked utf8 for an ordinary UTF-8 terminal (the default), auto to
#       ask the terminal, or left CP437 for a BBS terminal program.
set -euo pipefail
telnet_port=
line=utf8
if [ "${1:-}" = "--telnet" ]; then
  telnet_port=${2:?usage: demo/run.sh --telnet PORT [--line utf8|auto|cp437] [build/corvane]}
  case $telnet_port in ''|*[!0-9]*) echo "demo: bad port \"$telnet_port\"" >&2; exit 1;; esac
  shift 2
  if [ "${1:-}" = "--line" ]; then
    line=${2:-}
    case $line in utf8|auto|cp437) ;; *) echo "demo: the line is utf8, auto or cp437, not \"$line\"" >&2; exit 1;; esac
    shift 2
  fi
fi
door=$(realpath "${1:-build/corvane}")
standin=$(dirname "$door")/corvane-standin
demo=$(cd "$(dirname "$0")" && pwd)
scratch=${CORVANE_DEMO_DIR:-$PWD/demo-run}

[ -x "$door" ] || { echo "demo: no door binary at $door (run make first)" >&2; exit 1; }
[ -x "$standin" ] || { echo "demo: no stand-in transfer program at $standin (run make first)" >&2; exit 1; }

# A fresh copy each time, so every run starts from the BBS as shipped.
rm -rf "$scratch"
mkdir -p "$scratch"
for part in BBS DOOR FILES UPLOADS; do cp -R "$demo/$part" "$scratch/"; done
sed "s|@SCRATCH@|$scratch|" "$demo/DOOR/Machine.cfg" >"$scratch/DOOR/Machine.cfg"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$standin" >"$scratch/DOOR/Bimodem.com"
chmod 755 "$scratch/DOOR/Bimodem.com"

if [ -n "$telnet_port" ]; then
  # The caller is remote, on port 1 (line 6 of SFDOORS.DAT), at 9600 (line 5).
  words=" $line"
  [ "$line" = cp437 ] && words=
  echo "com1 = listen 127.0.0.1:$telnet_port$words" >>"$scratch/DOOR/Machine.cfg"
  sed -i '5s/^0\r$/9600\r/; 6s/^0\r$/1\r/' "$scratch/DOOR/SFDOORS.DAT"
  if [ "$line" = cp437 ]; then
    echo "demo: call the door from a BBS terminal program set to CP437 and ANSI-BBS, by telnet to 127.0.0.1 port $telnet_port"
  else
    echo "demo: call the door from another terminal: telnet 127.0.0.1 $telnet_port"
  fi
fi

cd "$scratch/DOOR"
status=0
"$door" || status=$?
echo
echo "demo: corvane ended with exit code $status; the BBS as it left it is in $scratch"
exit "$status"
