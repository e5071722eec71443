#!/usr/bin/env bash
# Checks what chapter2.exe plays under Wine, through each of SDL's ways to Windows's sound
# (WASAPI, Wine's default, and DirectSound) into a PulseAudio null sink: the sink's monitor,
# recorded from before the program starts, hears the first seconds of the chapter's music as
# the native headless WAV has them, frame for frame from the first.
#   tests/windows/wine_sound.sh NATIVE_BUILD WINDOWS_BUILD
# (KEEP=1 leaves its scratch folder, with its Wine prefix and recordings, for a look after a failure.)
set -euo pipefail
usage="usage: tests/windows/wine_sound.sh NATIVE_BUILD WINDOWS_BUILD"
native="$(cd "${1:?$usage}" && pwd)"
windows="$(cd "${2:?$usage}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/windows/wine_prefix.sh
source "$here/wine_prefix.sh"
# A sound server of the test's own, never suspended (no module-suspend-on-idle, whose waking
# would cut the recording's start): a null sink, the default for Wine's PulseAudio driver.
export PULSE_RUNTIME_PATH="$scratch/pulse" PULSE_STATE_PATH="$scratch/pulse"
mkdir -p "$PULSE_RUNTIME_PATH"
HOME="$scratch" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=demo" --load="module-always-sink" \
  >"$scratch/pulse.log" 2>&1 &
pulse=$!
trap 'kill $pulse 2>/dev/null || true; wineserver -k 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink demo
# Its server gone before the session: the window must be made by a Wine that sees the display.
wineserver -w
# The chapter's music from its first frame: the whole chapter, headless, in well under a second.
"$native/bin/chapter2" --headless --data "$native/data" --audio-out "$scratch/music.wav" >/dev/null 2>&1 ||
  { echo "sound: the native chapter2 failed"; exit 1; }
[ -s "$scratch/music.wav" ] || { echo "sound: the native chapter2 wrote no WAV"; exit 1; }

cat >"$scratch/session.sh" <<SESSION
#!/usr/bin/env bash
# One window run recorded from the sink's monitor: OUT.raw, OUT.log.  session.sh OUT
out="\$1"
parec --device=demo.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"\$out.raw" &
recorder=\$!
sleep 0.5
wine "$windows/bin/chapter2.exe" --data "$native/data" >"\$out.log" 2>&1 &
pid=\$!
# Three seconds of its music, whatever Wine took to start it.
for _ in \$(seq 1 600); do
  [ "\$(stat -c %s "\$out.raw")" -gt \$((44100 * 4 * 4)) ] && python3 - "\$out.raw" <<'HEARD' && break
import array, sys
raw = open(sys.argv[1], "rb").read()
heard = array.array("h", raw[: len(raw) // 4 * 4])
first = next((i for i, s in enumerate(heard) if abs(s) > 64), None)
sys.exit(0 if first is not None and len(heard) - first > 44100 * 2 * 3 else 1)
HEARD
  sleep 0.2
done
window=\$(xdotool search --name 'chapter2' 2>/dev/null | head -n1 || true)
[ -n "\$window" ] && xdotool key --window "\$window" Escape
for _ in \$(seq 1 100); do kill -0 "\$pid" 2>/dev/null || break; sleep 0.1; done
kill "\$pid" 2>/dev/null || true
wait "\$pid" || true
kill "\$recorder"
SESSION
chmod +x "$scratch/session.sh"
failed=0
# A loaded machine can starve Wine's sound for a moment in mid-stream (the suite runs beside
# it, or the machine's other users): a session whose sound parted from the music is played again,
# three times in all, before it counts. A start that is not heard fails all three.
for driver in wasapi directsound; do
  for attempt in 1 2 3; do
    if ! SDL_AUDIODRIVER=$driver xvfb-run -a -n "$((100 + RANDOM % 3000))" -s "-screen 0 1280x1024x24 -nolisten tcp" "$scratch/session.sh" "$scratch/$driver" \
         2>"$scratch/$driver.x.log"; then
      said="the session failed"
    elif said=$(python3 "$here/same_sound.py" "$scratch/music.wav" "$scratch/$driver.raw" 2 2>&1); then
      echo "sound: $driver: $said"; continue 2
    else
      said="$said ($(tr -d '\r' <"$scratch/$driver.log"))"
    fi
    echo "sound: $driver, attempt $attempt: $said"
  done
  failed=1
done
[ "$failed" = 0 ]
