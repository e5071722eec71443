#!/usr/bin/env bash
# Checks that the Windows programs under Wine play exactly as the native ones: for each program
# and sound card the same trace, WAV, exit code and messages, with the gus card the same pixels
# in the frame at every retrace too, and a run started at a scene the same, all byte for byte
# (the frames' pixels, not their bytes: natively they are deflated by libdeflate, under Wine by
# zlib).
#   tests/windows/wine_identical.sh NATIVE_BUILD WINDOWS_BUILD [PROGRAM...]
# (KEEP=1 leaves its scratch folder, with its Wine prefix, for a look after a failure.)
set -euo pipefail
usage="usage: tests/windows/wine_identical.sh NATIVE_BUILD WINDOWS_BUILD [PROGRAM...]"
native="$(cd "${1:?$usage}" && pwd)"
windows="$(cd "${2:?$usage}" && pwd)"
shift 2
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(chapter1 chapter2 chapter3 demo-player)
cards=(none sb sbpro gus)
data="$native/data"
# shellcheck source=tests/windows/wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
jobs_at_once=4

# shellcheck source=tests/play_compare.sh
source "$(dirname "$0")/../play_compare.sh"

# The console's line ends (CR LF on Windows) and the folder of the program are the one
# difference let through, in the messages only.
messages() { tr -d '\r' | sed "s|$windows/bin/||; s|$native/bin/||"; }
play_messages=messages

# play_side SIDE NAME PROGRAM CARD [--frames frames] [OPTIONS...]: the run's sums in
# scratch/SIDE_NAME.sums, with a frame at every retrace when asked. What it printed and its
# exit code are outputs too.
play_side() {
  local side="$1" name="$1_$2" program="$3" card="$4"
  shift 4
  local run=("$native/bin/$program")
  [ "$side" = windows ] && run=(wine "$windows/bin/$program.exe")
  local play_frames=0
  if [ "${1:-}" = --frames ]; then play_frames=1; shift 2; fi
  play "$scratch/$name" "${run[@]}" --data "$data" --sound-card "$card" "$@"
}

runs=()
for program in "${programs[@]}"; do
  for card in "${cards[@]}"; do
    frames=()
    [ "$card" = gus ] && frames=(--frames frames)
    runs+=("${program}_$card $program $card ${frames[*]}")
  done
done
# A start at a scene: the skip to it and the run from it.
runs+=("chapter2_start chapter2 gus --start slide")

for side in native windows; do
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086  # a run is its words
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n; done
    # shellcheck disable=SC2086
    play_side "$side" $run &
  done
done
wait

same=0 differ=0
for run in "${runs[@]}"; do
  read -r name program card rest <<<"$run"
  if compare "$scratch/native_$name.sums" "$scratch/windows_$name.sums" \
       "$program --sound-card $card $rest: Windows as native" "$program --sound-card $card $rest: Windows differs from native"; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
  fi
done
echo "windows: $same passed, $differ failed"
[ "$differ" = 0 ]
