#!/usr/bin/env bash
# Makes the README's four pictures (docs/chapter1.png, chapter2.png, chapter3.png,
# chapter3-dos.png) from frames the programs capture themselves.
# usage: docs/pictures.sh [BUILD_DIR]   (default build; needs ffmpeg)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
frames="$(mktemp -d)"
trap 'rm -rf "$frames"' EXIT

# picture PROGRAM SCENE SECONDS SIZE OUT: the frame SECONDS after SCENE starts, scaled to SIZE
# with each pixel kept whole (nearest neighbour).
picture() {
  local program="$1" scene="$2" seconds="$3" size="$4" out="$5"
  local dir="$frames/$program-$scene"
  mkdir -p "$dir"
  # A frame every 100 ms from the scene's start, up to the one asked for.
  local index
  index="$(awk -v s="$seconds" 'BEGIN { printf "%06d", s * 10 }')"
  "$build/bin/$program" --data "$build/data" --headless --start "$scene" --frames "$dir" --frame-every 100 >/dev/null
  [[ -f "$dir/frame_$index.png" ]] || { echo "pictures.sh: $program made no frame $seconds s into $scene" >&2; exit 1; }
  # A frame has at most 256 colours: the palette made from all of them keeps each one exact.
  ffmpeg -hide_banner -loglevel error -y -i "$dir/frame_$index.png" -filter_complex \
    "scale=$size:flags=neighbor,split[a][b];[a]palettegen=max_colors=256:reserve_transparent=0:stats_mode=full[p];[b][p]paletteuse=dither=none" \
    "$root/docs/$out.tmp.png"
  mv "$root/docs/$out.tmp.png" "$root/docs/$out"
}

# The graphics modes' 320x200 at 4:3 and twice the size, as the period monitor showed them.
picture chapter1 stars 6.0 640:480 chapter1.png       # the stars over the garage
picture chapter2 flicker 5.0 640:480 chapter2.png     # the beat flicker, struck by lightning
picture chapter3 portrait 2.0 640:480 chapter3.png    # the storyteller by candlelight
# The text mode's 720x400 at 4:3 and twice as wide: every one of the nine columns of a
# character cell is kept.
picture chapter3 infonc 4.0 1440:1080 chapter3-dos.png
