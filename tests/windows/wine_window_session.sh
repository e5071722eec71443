#!/usr/bin/env bash
# Inside one X session: demo-player.exe started at a scene, its window caught and sent F12
# once the trace names the scene, then Escape. Leaves in OUT: exit, log, before.jsonl (the
# trace as it stood at the screenshot), window.png (the window's content) and the F12 PNG.
#   tests/windows/wine_window_session.sh PLAYER_EXE DATA SCENE OUT
set -euo pipefail
exe="$1" data="$2" scene="$3" out="$4"
cd "$out"
wine "$exe" --data "$data" --start "$scene" --trace trace.jsonl >log 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q "\"op\":\"scene\",\"arg\":\"$scene\"" trace.jsonl 2>/dev/null && break
  sleep 0.1
done
window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --name '^demo-player( - |$)' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
# A second into the scene: the window has drawn it.
sleep 1
cp trace.jsonl before.jsonl
# No window manager gives the window the focus: xdotool would find the focus on the pointer's
# root and say so at each key it sends.
[ -n "$window" ] && xdotool windowfocus "$window"
import -window "${window:-root}" window.png
[ -n "$window" ] && xdotool key --window "$window" F12
for _ in $(seq 1 50); do
  compgen -G 'demo-player-*ms.png' >/dev/null && break
  sleep 0.1
done
[ -n "$window" ] && xdotool key --window "$window" Escape
code=0
# The program ends by itself after Escape; a program that does not is stopped here.
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill "$pid" 2>/dev/null || true
wait "$pid" || code=$?
echo "$code" >exit
