#!/usr/bin/env bash
# Makes docs/portrait.webp, the README's clip of the talking portrait, from chapter three's own capture.
# usage: docs/clip.sh [BUILD_DIR]   (default build; needs ffmpeg)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
frames="$(mktemp -d)"
trap 'rm -rf "$frames"' EXIT
# A frame every 50 ms from the scene's start; the four seconds from the first on show him talking.
"$build/bin/chapter3" --data "$build/data" --headless --start portrait --frames "$frames" --frame-every 50
# 4:3 at twice the size, each pixel kept whole (nearest neighbour), lossless: only the mouth
# changes from frame to frame, so the file stays small.
ffmpeg -hide_banner -loglevel error -y -framerate 20 -start_number 20 -i "$frames/frame_%06d.png" -frames:v 80 \
  -vf scale=640:480:flags=neighbor -c:v libwebp_anim -lossless 1 -loop 0 "$root/docs/portrait.webp.tmp.webp"
mv "$root/docs/portrait.webp.tmp.webp" "$root/docs/portrait.webp"
