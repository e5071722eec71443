#!/usr/bin/env bash
# Figures of cost and timing from one run: chapter one in a window against DOSBox idling in
# mode 13h (a share of one core each, and their ratio), the headless speed with and without
# a frame at every retrace, and the offset between picture and sound, headless and live.
# Prints each as "name: value unit". Run from anywhere after ./demo build:
#   bench/sync.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
data="$root/build/data"
scratch="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

virtual_seconds() { tail -n 1 "$1" | sed -E 's/.*"t_us":([0-9]+).*/\1/' | awk '{ printf "%.3f", $1 / 1e6 }'; }

# shellcheck source=bench/median.sh
. "$root/bench/median.sh"

# Headless, as fast as it goes, and again writing a PNG at every retrace.
wall=$(median_seconds "$bin/chapter1" --headless --data "$data" --trace "$scratch/t.jsonl")
length=$(virtual_seconds "$scratch/t.jsonl")
awk -v v="$length" -v w="$wall" -v n="$runs" \
  'BEGIN { printf "headless_speed: %.0f x real time (chapter1, %.1f s, median of %d runs)\n", v / w, v, n }'
mkdir "$scratch/frames"
wall=$(median_seconds "$bin/chapter1" --headless --data "$data" --frames "$scratch/frames")
awk -v v="$length" -v w="$wall" -v n="$(ls "$scratch/frames" | wc -l)" -v r="$runs" \
  'BEGIN { printf "frames_speed: %.0f x real time (%d frames at every retrace, median of %d runs)\n", v / w, n, r }'
rm -rf "$scratch/frames"

# Headless sound and picture: where the script saw a row begin against where the WAV has it.
"$bin/av_offset" headless

# A display of our own for the window runs, as bench/chapter.sh makes it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
pids+=("$xvfb_pid")
for _ in $(seq 200); do [ -s "$scratch/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$scratch/display")"

# CPU time of a process from /proc, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# Chapter one in a window over its whole run, dummy audio. Where the X server scales the
# picture its share is not the program's, so it is shown beside it, as for DOSBox below.
xvfb_before=$(ticks "$xvfb_pid")
DISPLAY="$display" SDL_AUDIODRIVER=dummy /usr/bin/time -f "%U %S %e" -o "$scratch/window.time" \
  "$bin/chapter1" --data "$data" >/dev/null 2>&1
xvfb_after=$(ticks "$xvfb_pid")
read -r user sys elapsed <"$scratch/window.time"
window=$(awk -v u="$user" -v s="$sys" -v e="$elapsed" 'BEGIN { printf "%.2f", 100 * (u + s) / e }')
echo "window_cpu: $window % of one core (chapter1, ${elapsed} s)"
awk -v t="$((xvfb_after - xvfb_before))" -v hz="$hz" -v e="$elapsed" \
  'BEGIN { printf "window_xserver_cpu: %.2f %% of one core (Xvfb, while chapter1 ran)\n", 100 * t / hz / e }'

# DOSBox at 3000 cycles, in mode 13h, running a loop of two instructions: our own COM file,
# mov ax,13h / int 10h, then nop / jmp back to the nop. Measured after it has settled.
printf '\xb8\x13\x00\xcd\x10\x90\xeb\xfd' >"$scratch/idle.com"
cat >"$scratch/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
core=normal
cycles=fixed 3000
[autoexec]
mount c "$scratch"
c:
idle.com
CONF
DISPLAY="$display" SDL_AUDIODRIVER=dummy dosbox -conf "$scratch/dosbox.conf" -noconsole >/dev/null 2>&1 &
dosbox_pid=$!
pids+=("$dosbox_pid")
sleep 5
before=$(ticks "$dosbox_pid")
xvfb_before=$(ticks "$xvfb_pid")
sleep 30
after=$(ticks "$dosbox_pid")
xvfb_after=$(ticks "$xvfb_pid")
kill "$dosbox_pid"
dosbox=$(awk -v t="$((after - before))" -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / 30 }')
echo "dosbox_cpu: $dosbox % of one core (mode 13h, 3000 cycles, 30 s)"
awk -v t="$((xvfb_after - xvfb_before))" -v hz="$hz" \
  'BEGIN { printf "dosbox_xserver_cpu: %.2f %% of one core (Xvfb, while DOSBox ran)\n", 100 * t / hz / 30 }'
awk -v w="$window" -v d="$dosbox" 'BEGIN { printf "window_to_dosbox: %.2f\n", (d > 0 ? w / d : 0) }'

# Live: a PulseAudio server of our own with a null sink, its monitor recorded while the
# row is waited for; the offset is the time from the row seen to its note heard.
export PULSE_RUNTIME_PATH="$scratch/pulse" PULSE_STATE_PATH="$scratch/pulse" HOME="$scratch"
mkdir -p "$PULSE_RUNTIME_PATH"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=bench" \
  --load="module-always-sink" >"$scratch/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink bench
SDL_AUDIODRIVER=pulseaudio "$bin/av_offset" live bench.monitor
