#!/usr/bin/env bash
# A 20 MB ZMODEM upload to the real door on a loopback telnet line, where the
# door relays between rz and the caller, against the same upload on a raw
# line, where rz has the socket itself. The caller's sz asks for binary mode
# on the telnet line. Runs alternate, RUNS rounds (default 7); medians and ranges.
# Usage: bash bench/relay_transfer.sh BUILD-DIR   (RELAY_MB sets the size, default 20)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
megabytes=${RELAY_MB:-20}
runs=${RUNS:-7}
driver=$build/bench/corvane_relay_transfer
command -v sz >/dev/null && command -v rz >/dev/null || { echo "relay_transfer: lrzsz is not installed, skipped"; exit 0; }

mkdir -p "$scratch/CALLER"
head -c $((megabytes * 1000000)) /dev/urandom >"$scratch/CALLER/BIG.BIN"
: >"$scratch/raw.runs" >"$scratch/telnet.runs"
for run in $(seq "$runs"); do
  for kind in raw telnet; do
    doordir=$(fresh_bbs "$kind$run")
    # A caller on port 1; Bimodem.com receives with rz into ARRIVED.
    caller_on_port "$doordir"
    # No log-off question before the transfer.
    awk 'BEGIN { ORS = "\r\n" } { sub(/\r$/, "") } NR == 8 { $0 = "N" } { print }' \
      "$demo/DOOR/Corvane.cfg" >"$doordir/Corvane.cfg"
    mkdir -p "$doordir/ARRIVED"
    printf '#!/bin/sh\ncd ARRIVED && exec rz -q -y 2>/dev/null\n' >"$doordir/Bimodem.com"
    chmod +x "$doordir/Bimodem.com"
    seconds=$("$driver" "$kind" "$door" "$doordir" "$scratch/CALLER" BIG.BIN)
    # The file must have arrived whole: a transfer that fails is no fast one.
    cmp -s "$scratch/CALLER/BIG.BIN" "$doordir/ARRIVED/BIG.BIN" || { echo "relay_transfer: the $kind upload did not arrive whole" >&2; exit 1; }
    [ "${RELAY_VERBOSE:-}" ] && echo "run $run $kind: $seconds s" >&2
    rm -rf "$(dirname "$doordir")"
    echo "$seconds" >>"$scratch/$kind.runs"
  done
done
report_rounds "${megabytes} MB ZMODEM upload through a telnet line's relay, against a raw line" \
  "$scratch/telnet.runs" "$scratch/raw.runs" 1.2 s
