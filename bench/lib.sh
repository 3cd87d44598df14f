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
# A figure whose rounds spread too far for a verdict (see report_rounds)
# makes the script end with status 3 once it has printed all its lines.
no_verdict=
trap 'status=$?; rm -rf "$scratch"; [ "$status" -eq 0 ] && [ -n "$no_verdict" ] && status=3; exit "$status"' EXIT

# The bound on the rounds' spread: the middle half of the rounds' own ratios
# (their first and third quartiles) must lie within this factor of each
# other for the ratio of the medians to be a verdict.
spread_bound=${SPREAD_BOUND:-1.5}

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

# report_rounds WHAT FIGURES REFERENCES GOAL UNIT: one line for rounds run in
# turn, FIGURES and REFERENCES holding one number a line, round by round:
# each side's median and range, the ratio of the medians with the goal for
# it, the range of the rounds' own ratios and of their middle half, and the
# load average now. Where the middle half spreads wider than $spread_bound
# the load has swamped the figure: the line says "no verdict" instead of ok
# or missed, and the script ends non-zero.
report_rounds() {
  paste "$2" "$3" | awk -v what="$1" -v goal="$4" -v unit="$5" -v bound="$spread_bound" \
    -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { a[NR] = $1; b[NR] = $2; r[NR] = $2 > 0 ? $1 / $2 : 0 }
    END {
      n = NR
      ma = median(a, n); mb = median(b, n); median(r, n)
      ratio = mb > 0 ? ma / mb : 0
      q1 = r[int((n - 1) / 4) + 1]; q3 = r[n - int((n - 1) / 4)]
      spread = q1 > 0 ? q3 / q1 : 0
      printf "%s: %.4f %s (%.4f-%.4f), reference %.4f %s (%.4f-%.4f), ratio %.2fx (rounds %.2f-%.2fx, middle half %.2f-%.2fx; %d rounds, load %s) (goal <= %.2fx) ",
        what, ma, unit, a[1], a[n], mb, unit, b[1], b[n], ratio, r[1], r[n], q1, q3, n, load, goal
      if (q1 <= 0 || spread > bound) {
        printf "no verdict: the middle half of the rounds spreads %.2fx, more than %.2fx\n", spread, bound
        exit 3
      }
      if (ratio <= goal) print "ok"; else printf "goal missed by %.2fx\n", ratio - goal
    }' || no_verdict=1
}

# report_value WHAT FIGURES GOAL UNIT: one line for a figure with a goal of
# its own, FIGURES holding one number a round: the median, the range, the
# rounds and the load average now.
report_value() {
  awk -v what="$1" -v goal="$3" -v unit="$4" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
    { v[NR] = $1 }
    END {
      n = NR
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      printf "%s: %.4f %s (%.4f-%.4f; %d rounds, load %s) (goal <= %s %s) ", what, m, unit, v[1], v[n], n, load, goal, unit
      if (m <= goal) print "ok"; else printf "goal missed by %.4f %s\n", m - goal, unit
    }' "$2"
}

# instructions [timeit options] COMMAND...: the user-space instructions one
# run of COMMAND executes (callgrind counts them, the door's and the C
# library's alike; the kernel's work is not in it). Unlike the time, the
# count barely moves with the machine's load. Prints nothing where valgrind
# is missing.
instructions() {
  command -v valgrind >/dev/null || return 0
  local opts=()
  while [ $# -gt 0 ] && [ "${1#--}" != "$1" ]; do opts+=("$1" "$2"); shift 2; done
  rm -f "$scratch/callgrind.out"
  "$timeit" --runs 1 --warmup 0 "${opts[@]}" \
    valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" "$@" >/dev/null
  awk '/^(summary|totals):/ { print $2; exit }' "$scratch/callgrind.out"
}

# system_calls [timeit options] COMMAND...: the system calls one run of
# COMMAND makes, the loader's included (strace -c). Prints nothing where
# strace is missing.
system_calls() {
  command -v strace >/dev/null || return 0
  local opts=()
  while [ $# -gt 0 ] && [ "${1#--}" != "$1" ]; do opts+=("$1" "$2"); shift 2; done
  "$timeit" --runs 1 --warmup 0 "${opts[@]}" strace -f -c -o "$scratch/strace.out" "$@" >/dev/null
  awk '$NF == "total" { print $4; exit }' "$scratch/strace.out"
}

# page_faults RUNS [timeit options] COMMAND...: the median page faults of a run.
page_faults() {
  local runs=$1
  shift
  "$timeit" --runs "$runs" "$@" | awk '{ print $4 }'
}

# report_count WHAT FIGURE REFERENCE UNIT [GOAL]: one line with two counts
# and their ratio, with the goal for that ratio where one is given; an empty
# count (the counting tool missing) says so instead.
report_count() {
  if [ -z "$2" ] || [ -z "$3" ]; then echo "$1: not counted (no $4 counter on this machine)"; return; fi
  awk -v what="$1" -v fig="$2" -v ref="$3" -v unit="$4" -v goal="${5:-}" 'BEGIN {
    ratio = ref > 0 ? fig / ref : 0
    printf "%s: %d %s, reference %d, ratio %.2fx", what, fig, unit, ref, ratio
    if (goal == "") { print ""; exit }
    printf " (goal <= %.2fx) ", goal
    if (ratio <= goal) print "ok"; else printf "goal missed by %.2fx\n", ratio - goal }'
}

# median_of FILE: the median of the numbers in FILE, one a line.
median_of() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# alternated RUNS -- A... -- B...: runs command A and command B
# in turn RUNS times (timeit options first in each, one warm-up round
# dropped) and prints the median wall seconds of each: "A B". The rounds'
# figures are left in $scratch/alt.a and $scratch/alt.b.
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
