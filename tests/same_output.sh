#!/usr/bin/env bash
# Checks that this tree plays every chapter exactly as another commit (or another source
# folder) does: the same trace and the same WAV, byte for byte, and the same pixels in the
# frame at every retrace. For changes that must not move anything (how a wait is carried out, how fast it
# runs). Builds the other one in a scratch folder; both play this tree's data set. With
# --record each also records the run as a lossless video, compared frame for frame (picture
# and sound) through ffmpeg's frame checksums.
#   tests/same_output.sh [--record] COMMIT|FOLDER [chapter1 chapter2 chapter3 demo-player]
set -euo pipefail
record=0
if [ "${1:-}" = "--record" ]; then record=1; shift; fi
rev="${1:?usage: tests/same_output.sh [--record] COMMIT|FOLDER [PROGRAM...]}"
shift
chapters=("$@")
[ ${#chapters[@]} -gt 0 ] || chapters=(chapter1 chapter2 chapter3)
root="$(cd "$(dirname "$0")/.." && pwd)"
data="$root/build/data"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if [ -d "$rev" ]; then
  cp -a "$rev" "$scratch/src"
  rm -rf "$scratch/src/build" "$scratch/src/build-asan"
else
  git -C "$root" archive --format=tar "$rev" | tar -x -C "$scratch" --one-top-level=src
fi
cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$scratch/build" -j8 --target "${chapters[@]}" >/dev/null

# shellcheck source=tests/play_compare.sh
source "$root/tests/play_compare.sh"
# The messages are not compared: they are shown, and a run that fails ends the check.
play_messages=

play_chapter() {  # play_chapter BIN_DIR CHAPTER OUT_DIR
  play "$3" "$1/$2" --data "$data"
  if [ "$record" = 1 ]; then
    "$1/$2" --data "$data" --record "$3.mkv" 2>/dev/null
    ffmpeg -loglevel error -i "$3.mkv" -f framemd5 - >>"$3.sums"
  fi
}

status=0
for chapter in "${chapters[@]}"; do
  play_chapter "$scratch/build/bin" "$chapter" "$scratch/old_$chapter"
  play_chapter "$root/build/bin" "$chapter" "$scratch/new_$chapter"
  compare "$scratch/old_$chapter.sums" "$scratch/new_$chapter.sums" \
    "$chapter: same as $rev" "$chapter: differs from $rev" || status=1
done
exit $status
