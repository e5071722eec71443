#!/usr/bin/env bash
# The window's seeking keys on a virtual X server, driven as a user drives them (xdotool):
# paused, . and , step one retrace; Right and Left go 5 s on and back, Page Up to the scene
# before, Home to the start; each picture (F12's screenshot of what the window shows) is the
# headless run's frame of that retrace. Tab shows the overlay, F11 says once that no window
# manager can make the window full screen, and the title tells the scene and the pause. With
# --loop the pointer over the window hides after two idle seconds and shows again when it
# moves, and in full screen it never shows (the screen grabbed with and without the pointer
# drawn in, as a screen recorder sees it).
#   tests/host/window_seek.sh BIN_DIR DATA_DIR
set -euo pipefail
bin="$(cd "${1:?usage: window_seek.sh BIN_DIR DATA_DIR}" && pwd)"
data="$(cd "${2:?usage: window_seek.sh BIN_DIR DATA_DIR}" && pwd)"
for tool in Xvfb xdotool xprop import convert compare ffmpeg; do
  command -v "$tool" >/dev/null || { echo "window_seek: $tool is not installed" >&2; exit 1; }
done
scratch="$(mktemp -d)"
xvfb=""
demo=""
# Under set -e a failed wait would end the cleanup before the server is stopped, and the
# server, holding the test's output open, would keep the test from ending.
cleanup() {
  if [ -n "$demo" ]; then kill "$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap 'code=$?; cleanup; exit $code' EXIT
fail() { echo "window_seek: $*" >&2; exit 1; }

# A server of its own, on the display it picks.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$scratch/display")"
export SDL_AUDIODRIVER=dummy

# The headless run's frame at every retrace, and the pictures' pixels by their hash.
"$bin/chapter2" --headless --data "$data" --frames "$scratch/frames" >/dev/null
pixels() { convert "$1" -depth 8 rgb:- | md5sum | cut -d' ' -f1; }
declare -A frame_hash
frame_pixels() {
  local n="$1"
  [ -n "${frame_hash[$n]:-}" ] || frame_hash[$n]="$(pixels "$(printf '%s/frames/frame_%06d.png' "$scratch" "$n")")"
  echo "${frame_hash[$n]}"
}
# The retraces from FIRST to LAST whose frame is the picture; the window shows one of them.
matching() {
  local shot="$1" first="$2" last="$3" hash n found=""
  hash="$(pixels "$shot")"
  for ((n = first; n <= last; n++)); do [ "$(frame_pixels "$n")" = "$hash" ] && found="$found $n"; done
  echo "$found"
}

mkdir "$scratch/shots"
cd "$scratch/shots"
"$bin/chapter2" --data "$data" --start slide >"$scratch/out.txt" 2>"$scratch/err.txt" &
demo=$!
window=""
for _ in $(seq 100); do window="$(xdotool search --name '^chapter2' 2>/dev/null | head -1)" && [ -n "$window" ] && break; sleep 0.05; done
[ -n "$window" ] || fail "no window"
title() { xprop -id "$window" WM_NAME | sed 's/^[^"]*"//; s/"$//'; }
key() { xdotool key --window "$window" "$1"; sleep 0.4; }
# F12 in the window: the picture it shows, as a file; its name when it is written.
shot() {
  local before
  before="$(grep -c screenshot "$scratch/out.txt" || true)"
  xdotool key --window "$window" F12
  for _ in $(seq 100); do [ "$(grep -c screenshot "$scratch/out.txt" || true)" -gt "$before" ] && break; sleep 0.05; done
  grep screenshot "$scratch/out.txt" | tail -1 | sed 's/.*screenshot //'
}
# The one retrace among FIRST..LAST whose frame the window shows now.
shown_retrace() {
  local found
  found="$(matching "$(shot)" "$1" "$2")"
  [ "$(wc -w <<<"$found")" -eq 1 ] || fail "$3: the window's picture is the frame of retraces [$found] in $1..$2"
  echo $found
}

sleep 0.5
key p
[[ "$(title)" == "chapter2 - slide (paused)" ]] || fail "the title while paused: $(title)"
# The slide moves at every retrace: each picture is the frame of one retrace alone.
key period
k=$(shown_retrace 870 1000 "a step from the pause")
key period
[ "$(shown_retrace $((k + 1)) $((k + 1)) "a step on")" = $((k + 1)) ]
key comma
key comma
[ "$(shown_retrace $((k - 1)) $((k - 1)) "two steps back")" = $((k - 1)) ]
# Held down, the steps back go past the second of pictures a skip keeps, into a replay.
xdotool key --window "$window" --repeat 80 --delay 10 comma
sleep 0.6
[ "$(shown_retrace $((k - 81)) $((k - 81)) "eighty steps back")" = $((k - 81)) ]
key period
[ "$(shown_retrace $((k - 80)) $((k - 80)) "a step on from there")" = $((k - 80)) ]
k=$((k - 80))
# 5 s is 350.4 retraces: Right lands on the retrace at or after the moment it aims at (where
# the picture stands still, on one of several of the same picture).
shown_among() {
  local found
  found="$(matching "$(shot)" "$1" "$2")"
  [ -n "$found" ] || fail "$3: the window's picture is the frame of no retrace in $1..$2"
  echo $found
}
key Right
right=$(shown_among $((k - 1 + 350)) $((k - 1 + 352)) "Right from the steps" | cut -d' ' -f1)
key Left
left=$(shown_among $((right - 352)) $((right - 349)) "Left back" | cut -d' ' -f1)
# Page Up goes to the start of the scene before the one Left landed in.
slide_starts=$("$bin/chapter2" --data "$data" --list-scenes | awk '$2 == "slide" { split($3, t, ":"); printf "%d", (t[1] * 60 + t[2]) * 70.086 }')
if [ "$left" -gt "$slide_starts" ]; then before=flicker; else before=larch; fi
key Prior
[[ "$(title)" == "chapter2 - $before (paused)" ]] || fail "Page Up from retrace $left: $(title)"
key Home
home="$(shot)"
[ -n "$(matching "$home" 0 0)" ] || fail "Home does not show the start's picture but retraces [$(matching "$home" 0 200)]"

# The overlay's box (its paper is 0x202020) is there with Tab only.
overlay_pixels() {
  import -window root "$scratch/root.png"
  convert "$scratch/root.png" -fill white +opaque '#202020' -fill black -opaque '#202020' -format '%[fx:int(w*h*(1-mean))]' info:
}
[ "$(overlay_pixels)" -lt 100 ] || fail "an overlay before Tab"
key Tab
[ "$(overlay_pixels)" -gt 5000 ] || fail "no overlay after Tab"
key Tab
[ "$(overlay_pixels)" -lt 100 ] || fail "the overlay stays after a second Tab"

# No window manager runs here: F11 says so, once however often it is pressed.
key F11
key F11
[ "$(grep -c 'no window manager' "$scratch/err.txt" || true)" = 1 ] || fail "F11's message: $(cat "$scratch/err.txt")"

xdotool key --window "$window" Escape
code=0
wait "$demo" || code=$?
demo=""
[ "$code" = 0 ] || fail "Escape ended the run with $code: $(cat "$scratch/err.txt")"

# --loop: the pointer, paused so that the picture under it stands still.
pointer_pixels() {
  local X Y
  eval "$(xdotool getmouselocation --shell)"
  for drawn in 0 1; do
    ffmpeg -loglevel error -y -f x11grab -draw_mouse "$drawn" -video_size 64x64 -i "$DISPLAY+$((X - 16)),$((Y - 16))" \
      -frames:v 1 "$scratch/pointer$drawn.png"
  done
  compare -metric AE "$scratch/pointer0.png" "$scratch/pointer1.png" null: 2>&1 || true
}
loop_window() {
  "$bin/chapter1" --data "$data" --loop "$@" >/dev/null 2>"$scratch/err.txt" &
  demo=$!
  # SDL may put a new window in place of its first one as it sets the renderer up: the window
  # is the one the search still finds a moment later.
  local found=""
  window=""
  for _ in $(seq 100); do
    found="$(xdotool search --onlyvisible --name '^chapter1' 2>/dev/null | head -1)" || found=""
    [ -n "$found" ] && [ "$found" = "$window" ] && break
    window="$found"
    sleep 0.2
  done
  [ -n "$window" ] && [ "$found" = "$window" ] || fail "no window for --loop $*"
  key p
  xdotool mousemove --window "$window" 50 50
  sleep 0.3
}
end_loop() {
  xdotool key --window "$window" Escape
  code=0
  wait "$demo" || code=$?
  demo=""
  [ "$code" = 0 ] || fail "Escape ended the loop with $code: $(cat "$scratch/err.txt")"
}
loop_window
moving=$(pointer_pixels)
[ "$moving" -gt 20 ] || fail "--loop in a window: the pointer over it is not shown when it moves ($moving pixels)"
sleep 2.3
idle=$(pointer_pixels)
[ "$idle" = 0 ] || fail "--loop in a window: the pointer still shows after two idle seconds ($idle pixels)"
xdotool mousemove --window "$window" 70 60
sleep 0.3
[ "$(pointer_pixels)" -gt 20 ] || fail "--loop in a window: the pointer stays hidden when it moves again"
end_loop
loop_window --fullscreen
full=$(pointer_pixels)
xdotool mousemove --window "$window" 90 80
sleep 0.3
full="$full $(pointer_pixels)"
[ "$full" = "0 0" ] || fail "--loop --fullscreen: the pointer shows ($full pixels, at once and after a move)"
end_loop

echo "window_seek: steps from retrace $k, Right to $right, Page Up, Home, Tab and F11 as the headless run has them; --loop's pointer: $moving pixels moving, $idle idle, none in full screen"
