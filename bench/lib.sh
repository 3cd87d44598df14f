# Shared by the benchmark scripts (sourced, not run): the build's programs,
# a scratch directory, a fresh sample BBS and the report line.
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
demo=$here/../demo
door=$build/corvane
timeit=$build/bench/corvane_timeit
fixture=$build/bench/corvane_bench_fixture
[ -x "$door" ] && [ -x "$timeit" ] && [ -x "$fixture" ] || { echo "bench: build first (make build)" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# fresh_bbs NAME: a copy of the sample BBS in $scratch/NAME; prints its door directory.
fresh_bbs() {
  local dir=$scratch/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  for part in BBS DOOR FILES UPLOADS; do cp -R "$demo/$part" "$dir/"; done
  sed "s|@SCRATCH@|$dir|" "$demo/DOOR/Machine.cfg" >"$dir/DOOR/Machine.cfg"
  echo "$dir/DOOR"
}

# caller_on_port DOOR-DIR: the door information file of a fresh BBS made
# to say a caller on port 1 at 9600 (its lines 5 and 6).
caller_on_port() {
  awk 'BEGIN { ORS = "\r\n" } { sub(/\r$/, "") } NR == 5 { $0 = 9600 } NR == 6 { $0 = 1 } { print }' \
    "$demo/DOOR/SFDOORS.DAT" >"$1/SFDOORS.DAT"
}

# median RUNS [timeit options] COMMAND...: the median wall seconds of the runs.
median() {
  local runs=$1
  shift
  "$timeit" --runs "$runs" "$@" | awk '{ print $1 }'
}

# report WHAT FIGURE REFERENCE GOAL UNIT: one line with the ratio of FIGURE to
# REFERENCE and the goal for that ratio, saying by how much a missed goal is
# missed. A missed goal is a figure like any other: the script still succeeds.
report() {
  awk -v what="$1" -v fig="$2" -v ref="$3" -v goal="$4" -v unit="$5" 'BEGIN {
    ratio = ref > 0 ? fig / ref : 0
    printf "%s: %.4f %s, reference %.4f %s, ratio %.2fx (goal <= %.1fx) ", what, fig, unit, ref, unit, ratio, goal
    if (ratio <= goal) print "ok"; else printf "goal missed by %.2fx\n", ratio - goal }'
}

# median_of FILE: the median of the numbers in FILE, one a line.
median_of() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# alternated RUNS -- A... -- B...: runs command A and command B
# in turn RUNS times (timeit options first in each, one warm-up round
# dropped) and prints the median wall seconds of each: "A B".
alternated() {
  local runs=$1 a=() b=() side=
  shift
  for arg in "$@"; do
    if [ "$arg" = "--" ]; then side=${side:+b}; side=${side:-a}; continue; fi
    if [ "$side" = a ]; then a+=("$arg"); else b+=("$arg"); fi
  done
  : >"$scratch/alt.a" >"$scratch/alt.b"
  for round in $(seq 0 "$runs"); do
    local ta tb
    ta=$("$timeit" --runs 1 "${a[@]}" | awk '{ print $1 }')
    tb=$("$timeit" --runs 1 "${b[@]}" | awk '{ print $1 }')
    [ "$round" -eq 0 ] && continue  # the warm-up round
    echo "$ta" >>"$scratch/alt.a"
    echo "$tb" >>"$scratch/alt.b"
  done
  echo "$(median_of "$scratch/alt.a") $(median_of "$scratch/alt.b")"
}

# fastest RUNS [timeit options] COMMAND...: the fastest run's wall seconds,
# for passes over large data where other work on the host only adds noise.
fastest() {
  local runs=$1
  shift
  "$timeit" --runs "$runs" "$@" | awk '{ print $2 }'
}
