#!/usr/bin/env bash
# Figures for one chapter: headless speed, real-time CPU share, presentation cost, peak memory.
# Prints each as "name: value unit". Run from anywhere after ./demo build:
#   bench/chapter.sh chapter1
set -euo pipefail
chapter="${1:?usage: bench/chapter.sh chapterN}"
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
data="$root/build/data"
scratch="$(mktemp -d)"
trap 'kill ${xvfb_pid:-} 2>/dev/null || true; rm -rf "$scratch"' EXIT

# shellcheck source=bench/median.sh
. "$root/bench/median.sh"

# (a) headless: virtual seconds played per wall-clock second, over the whole chapter (the
# median of a few runs), and the peak memory of one
/usr/bin/time -f "%M" -o "$scratch/headless.time" \
  "$bin/$chapter" --headless --data "$data" --trace "$scratch/t.jsonl" >/dev/null
virtual_us=$(tail -n 1 "$scratch/t.jsonl" | sed -E 's/.*"t_us":([0-9]+).*/\1/')
read -r headless_kb <"$scratch/headless.time"
wall=$(median_seconds "$bin/$chapter" --headless --data "$data" --trace "$scratch/t.jsonl")
awk -v v="$virtual_us" -v w="$wall" 'BEGIN { printf "headless_speed: %.1f x\n", (v / 1e6) / w }'
awk -v v="$virtual_us" 'BEGIN { printf "chapter_length: %.1f s\n", v / 1e6 }'

# A display of our own for the window runs: Xvfb picks a free number and writes it once it
# accepts connections; it never resets, so the second program finds it as the first left it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$scratch/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$scratch/display")"

# (b) real time, whole chapter, dummy audio: share of one core
DISPLAY="$display" SDL_AUDIODRIVER=dummy /usr/bin/time -f "%U %S %e %M" -o "$scratch/realtime.time" \
  "$bin/$chapter" --data "$data" >/dev/null 2>&1
read -r user sys elapsed realtime_kb <"$scratch/realtime.time"
awk -v u="$user" -v s="$sys" -v e="$elapsed" 'BEGIN { printf "realtime_cpu: %.2f %% of one core\n", 100 * (u + s) / e }'

# (c) presenting one frame, snapshot to screen, median over many frames
if [ -x "$bin/present_bench" ]; then
  DISPLAY="$display" SDL_AUDIODRIVER=dummy "$bin/present_bench" | grep -E "^(present_frame_median|still_picture_cpu)"
fi

# (d) peak memory
awk -v h="$headless_kb" -v r="$realtime_kb" 'BEGIN {
  printf "peak_memory_headless: %.1f MiB\n", h / 1024
  printf "peak_memory_realtime: %.1f MiB\n", r / 1024 }'
