#!/usr/bin/env bash
# The headless figures against their floors under three conditions, each measured side by
# side in one run: at low load (the machine as it is), loaded (a busy loop on every core,
# started here, so that the load is above the core count) and on two cores (ours and the
# floor alike under taskset -c 0,1). For each: min, median and max of a few repetitions of
# wall time and of CPU time (all threads, user and system), and the ratio of the medians.
# Run after ./demo build:
#   bench/loads.sh             (reps=5 by default; conditions="low loaded two" by default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# bin=FOLDER measures the programs of another build against the same floors.
bin="${bin:-$root/build/bin}"
data="$root/build/data"
reps=${reps:-5}
conditions=${conditions:-"low loaded two"}
scratch="$(mktemp -d)"
# shellcheck source=bench/busy_load.sh
source "$root/bench/busy_load.sh"
trap 'stop_load; rm -rf "$scratch"' EXIT


# measure FILE CMD: one run of a shell command; appends "wall cpu" in seconds to FILE, the CPU
# time that of all its processes and threads (bash's times, to the millisecond).
measure() {
  local start end
  start=$(date +%s%N)
  bash -c "$2 >/dev/null 2>&1; times" >"$scratch/times"
  end=$(date +%s%N)
  awk -v wall=$(((end - start) / 1000)) 'NR == 2 {
      split($1, u, /[ms]/); split($2, s, /[ms]/)
      printf "%.4f %.4f\n", wall / 1e6, u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$scratch/times" >>"$1"
}

# report NAME: the figures of ours against the floor from $scratch/ours and $scratch/floor.
report() {
  awk -v name="$1" '
    FNR == 1 { f++ }
    { w[f, FNR] = $1; c[f, FNR] = $2; n[f] = FNR }
    function sorted(k, col,   i, j, t) {
      for (i = 1; i <= n[k]; i++) a[i] = (col == 1 ? w[k, i] : c[k, i])
      for (i = 1; i <= n[k]; i++) for (j = i + 1; j <= n[k]; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    }
    function fig(k, col) { sorted(k, col); lo = a[1]; hi = a[n[k]]; return a[int((n[k] + 1) / 2)] }
    END {
      for (col = 1; col <= 2; col++) {
        o = fig(1, col); olo = lo; ohi = hi
        fl = fig(2, col); flo = lo; fhi = hi
        printf "  %-30s %-4s ours %7.3f s (%.3f-%.3f)  floor %7.3f s (%.3f-%.3f)  ratio %.2f\n",
          name, col == 1 ? "wall" : "cpu", o, olo, ohi, fl, flo, fhi, o / fl
      }
    }' "$scratch/ours" "$scratch/floor"
}

# pair NAME OURS FLOOR [SETUP]: the two in turn, reps times each; SETUP runs untimed first.
pair() {
  : >"$scratch/ours" && : >"$scratch/floor"
  for _ in $(seq "$reps"); do
    [ -z "${4:-}" ] || bash -c "$4"
    measure "$scratch/ours" "$prefix $2"
    measure "$scratch/floor" "$prefix $3"
  done
  report "$1"
}

# How long the module of chapter one plays, from its trace.
"$bin/chapter1" --headless --data "$data" --trace "$scratch/c1.jsonl"
c1_length=$(awk -F'"t_us":' '/"op":"music_play"/ { split($2, a, /[,}]/); s = a[1] }
  /"op":"music_stop"/ { split($2, a, /[,}]/); printf "%.6f\n", (a[1] - s) / 1e6; exit }' "$scratch/c1.jsonl")
ours_c1="$bin/chapter1 --headless --data $data --trace $scratch/t.jsonl"
floor_c1="$bin/openmpt_floor $data/urlamma.mod $c1_length --muted"
mkdir -p "$scratch/f"
"$bin/chapter1" --headless --data "$data" --frames "$scratch/f"

# twelve CMD: twelve runs of CMD at once, each in its own numbered place ({} in CMD).
twelve() { local cmd=""; for i in $(seq 12); do cmd+="${1//\{\}/$i} & "; done; echo "$cmd wait"; }

for condition in $conditions; do
  prefix=""
  case "$condition" in
    low) echo "== at low load (the machine as it is: load average $(cut -d' ' -f1 /proc/loadavg) on $cores cores)" ;;
    loaded) start_load; echo "== loaded: a busy loop on each of the $cores cores, started by the bench" ;;
    two) prefix="taskset -c 0,1"; echo "== on two cores (taskset -c 0,1, load average $(cut -d' ' -f1 /proc/loadavg))" ;;
  esac
  pair "headless chapter one" "$ours_c1" "$floor_c1"
  cp "$scratch/ours" "$scratch/ours1" && cp "$scratch/floor" "$scratch/floor1"
  pair "--frames at every retrace" \
    "rm -rf $scratch/f && $bin/chapter1 --headless --data $data --frames $scratch/f" \
    "rm -rf $scratch/g && cp -r $scratch/f $scratch/g"
  # Twelve at once against one alone (the first figure), for ours and the floor: the slowdown
  # of each, and the ratio of the two slowdowns.
  pair "twelve headless runs at once" \
    "$(twelve "$bin/chapter1 --headless --data $data --trace $scratch/t{}.jsonl")" "$(twelve "$floor_c1")"
  awk 'function med(f,   n, a, i, j, t) { n = 0; while ((getline line < f) > 0) { split(line, x, " "); a[++n] = x[1] }
         close(f); for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
         return a[int((n + 1) / 2)] }
       BEGIN { o = med(ARGV[1]) / med(ARGV[2]); f = med(ARGV[3]) / med(ARGV[4])
         printf "  %-30s ours %.2fx  floor %.2fx  ratio %.2f\n", "slowdown of twelve at once", o, f, o / f }' \
    "$scratch/ours" "$scratch/ours1" "$scratch/floor" "$scratch/floor1"
  [ "$condition" != loaded ] || stop_load
done
