#!/usr/bin/env bash
# The whole machine's work for chapter one in a window, our process and the X server's for it,
# against DOSBox at 3000 cycles running a mode 13h program that redraws at each retrace
# (bench/retrace.asm), each on an X server of its own of the same kind, side by side in one
# run: min/median/max of the share of one core of each part, and the ratio of the medians.
# With base=DIR, the programs of another build (an earlier commit's bin folder) are measured
# in the same run, each round in turn with ours and DOSBox, for a before and after.
#   bench/whole_machine.sh   (reps=5; seconds: the whole chapter unless set; bin: build/bin; base)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${bin:-$root/build/bin}"
base="${base:-}"
data="$root/build/data"
reps=${reps:-5}
# The first moments of a run open the window and load the data set: measured after them.
settle=${settle:-2}
scratch="$(mktemp -d)"
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# By default the whole chapter, but for its first and last moments: its length from a trace.
if [ -z "${seconds:-}" ]; then
  "$bin/chapter1" --headless --data "$data" --trace "$scratch/t.jsonl" >/dev/null
  seconds=$(tail -n 1 "$scratch/t.jsonl" | sed -E 's/.*"t_us":([0-9]+).*/\1/' | awk -v s="$settle" '{ printf "%d", $1 / 1e6 - s - 1 }')
fi

for tool in Xvfb dosbox nasm; do
  command -v "$tool" >/dev/null || { echo "whole_machine.sh: $tool is not installed (./demo bench installs it)" >&2; exit 1; }
done
nasm -f bin -o "$scratch/retrace.com" "$root/bench/retrace.asm"
# DOSBox as it comes, but for the fixed speed of the machine it stands in for.
cat >"$scratch/dosbox.conf" <<CONF
[cpu]
core=normal
cycles=fixed 3000
[autoexec]
mount c $scratch
c:
retrace.com
CONF

# ticks PID: the CPU time a process has used so far (user + system, all its threads), in
# clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# wakeups PID [PATTERN]: the times the process's threads (those whose name matches PATTERN)
# have gone to sleep and been woken so far, as /proc counts their voluntary switches.
wakeups() {
  local pid="$1" pattern="${2:-}" total=0 task
  for task in /proc/"$pid"/task/*; do
    [ -n "$pattern" ] && ! grep -qE "$pattern" "$task/comm" 2>/dev/null && continue
    total=$((total + $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# measure NAME CMD...: on a fresh X server, the command's CPU and the server's over $seconds
# once $settle seconds have gone, and the wake-ups of the command's threads and of its audio
# thread, as one line "NAME process_percent server_percent wakeups_per_s audio_wakeups_per_s".
measure() {
  local name="$1"
  shift
  : >"$scratch/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$scratch/display" ] && break; sleep 0.05; done
  [ -s "$scratch/display" ] || { echo "whole_machine.sh: Xvfb did not start" >&2; exit 1; }
  DISPLAY=":$(head -n1 "$scratch/display")" SDL_AUDIODRIVER=dummy "$@" >"$scratch/$name.log" 2>&1 </dev/null &
  program_pid=$!
  sleep "$settle"
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "whole_machine.sh: $name ended before it was measured:" >&2
    cat "$scratch/$name.log" >&2
    exit 1
  fi
  local p0 x0 t0 w0 a0 p1 x1 t1 w1 a1
  p0=$(ticks "$program_pid") x0=$(ticks "$xvfb_pid") t0=$(date +%s%N)
  w0=$(wakeups "$program_pid") a0=$(wakeups "$program_pid" '^SDLAudio')
  sleep "$seconds"
  p1=$(ticks "$program_pid") x1=$(ticks "$xvfb_pid") t1=$(date +%s%N)
  w1=$(wakeups "$program_pid") a1=$(wakeups "$program_pid" '^SDLAudio')
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  program_pid="" xvfb_pid=""
  awk -v name="$name" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v ns=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" \
    -v w=$((w1 - w0)) -v a=$((a1 - a0)) \
    'BEGIN { s = ns / 1e9; printf "%s %.3f %.3f %.1f %.1f\n", name, 100 * p / hz / s, 100 * x / hz / s, w / s, a / s }'
}

for _ in $(seq "$reps"); do
  [ -n "$base" ] && measure base "$base/chapter1" --data "$data" >>"$scratch/figures"
  measure ours "$bin/chapter1" --data "$data" >>"$scratch/figures"
  measure dosbox dosbox -conf "$scratch/dosbox.conf" >>"$scratch/figures"
done

awk -v secs="$seconds" -v reps="$reps" -v base="$base" '
  function sort(a, n,   i, j, t) { for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t } }
  function med(a, n) { sort(a, n); return a[int((n + 1) / 2)] }
  function line(label, a, n,   m) { m = med(a, n); printf "  %-22s %6.2f%% (%.2f-%.2f)\n", label, m, a[1], a[n]; return m }
  { k = $1; n[k]++; p[k, n[k]] = $2; x[k, n[k]] = $3; t[k, n[k]] = $2 + $3; wk[k, n[k]] = $4; au[k, n[k]] = $5 }
  END {
    printf "chapter one in a window against DOSBox at 3000 cycles, share of one core over %d s, %d runs each:\n", secs, reps
    for (w = 0; w < 3; w++) {
      k = w == 0 ? "base" : w == 1 ? "ours" : "dosbox"
      if (!n[k]) continue
      printf "%s\n", w == 0 ? "base (chapter1 of " base ")" : w == 1 ? "ours (chapter1)" : "DOSBox (mode 13h, a redraw at each retrace)"
      for (i = 1; i <= n[k]; i++) { a[i] = p[k, i]; b[i] = x[k, i]; c[i] = t[k, i] }
      line("process", a, n[k]); line("X server", b, n[k]); total[k] = line("whole machine", c, n[k])
      for (i = 1; i <= n[k]; i++) { a[i] = wk[k, i]; b[i] = au[k, i] }
      sort(a, n[k]); sort(b, n[k])
      printf "  %-22s %6.1f/s (%.1f-%.1f), of which the audio thread %.1f/s\n", "wake-ups", med(a, n[k]), a[1], a[n[k]], med(b, n[k])
    }
    if (n["base"]) printf "whole machine, base / DOSBox: ratio %.2f\n", total["base"] / total["dosbox"]
    printf "whole machine, ours / DOSBox: ratio %.2f\n", total["ours"] / total["dosbox"]
  }' "$scratch/figures"
