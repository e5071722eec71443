#!/usr/bin/env bash
# Checks demo-player.exe in a window under Wine and Xvfb: started at the title scene it opens
# its window and plays (SDL's dummy sound: Wine here has no sound device); the window, caught
# while the trace names that scene, shows the native headless frame of that moment pixel for
# pixel, F12 writes its PNG of the same picture, and Escape ends it with 0.
#   tests/windows/wine_window.sh NATIVE_BUILD WINDOWS_BUILD
# (KEEP=1 leaves its scratch folder, with its Wine prefix, for a look after a failure.)
set -euo pipefail
usage="usage: tests/windows/wine_window.sh NATIVE_BUILD WINDOWS_BUILD"
native="$(cd "${1:?$usage}" && pwd)"
windows="$(cd "${2:?$usage}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/windows/wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
# Its server gone before the session: the window must be made by a Wine that sees the display.
wineserver -w
# The title scene's picture stands still for six seconds from its first frame: a moment in it
# is one picture whatever the pace of the machine.
scene=title
mkdir "$scratch/run"
if ! SDL_AUDIODRIVER=dummy xvfb-run -a -n "$((100 + RANDOM % 3000))" -s "-screen 0 1280x1024x24 -nolisten tcp" \
       "$here/wine_window_session.sh" "$windows/bin/demo-player.exe" "$native/data" "$scene" "$scratch/run"; then
  echo "window: the session failed"; cat "$scratch/run/log" 2>/dev/null || true
  exit 1
fi
run="$scratch/run"
failed=0
fail() { echo "window: $*"; failed=1; }
[ "$(cat "$run/exit")" = 0 ] || fail "demo-player.exe ended with $(cat "$run/exit"): $(tr -d '\r' <"$run/log")"
# The scene the trace names last before the screenshot.
named=$(sed -n 's/.*"op":"scene","arg":"\([a-z0-9]*\)".*/\1/p' "$run/before.jsonl" | tail -n1)
[ "$named" = "$scene" ] || fail "the trace names '$named' at the screenshot, not $scene"
shots=("$run"/demo-player-*ms.png)
if [ ! -f "${shots[0]}" ]; then
  fail "F12 wrote no PNG: $(tr -d '\r' <"$run/log")"
else
  ms=$(basename "${shots[0]}" | sed 's/demo-player-0*\([0-9]*\)ms.png/\1/')
  # The native frame at that virtual time: frames every retrace from the scene's start.
  "$native/bin/demo-player" --headless --data "$native/data" --start "$scene" --time-limit 40 \
    --frames "$scratch/frames" >/dev/null 2>&1 || true
  start_us=$(sed -n "s/.*\"t_us\":\([0-9]*\),[^}]*\"op\":\"scene\",\"arg\":\"$scene\".*/\1/p" "$run/before.jsonl" | head -n1)
  n=$(python3 -c "print(round(($ms * 1000 - $start_us) / 1e6 * 70.086))")
  frame=$(printf '%s/frames/frame_%06d.png' "$scratch" "$n")
  [ -f "$frame" ] || fail "no native frame $frame"
  python3 "$here/same_picture.py" "$frame" "${shots[0]}" "$run/window.png" || fail "the pictures differ"
fi
[ "$failed" = 0 ] && echo "window: $scene shown, F12 at ${ms} ms as the native frame $n"
[ "$failed" = 0 ]
