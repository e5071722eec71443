#!/usr/bin/env bash
# Checks that the Windows programs under Wine play exactly as the native ones: for each program
# and sound card the same trace, WAV, exit code and messages, with the gus card the same frame
# at every retrace too, and a run started at a scene the same, all byte for byte.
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

# play SIDE NAME PROGRAM CARD [OPTIONS...]: the run's outputs in scratch/SIDE_NAME, their sums
# beside. What it printed and its exit code are outputs too; the console's line ends
# (CR LF on Windows) are the one difference let through there, in the messages only.
play() {
  local side="$1" name="$1_$2" program="$3" card="$4"
  shift 4
  local out="$scratch/$name"
  local run=("$native/bin/$program")
  [ "$side" = windows ] && run=(wine "$windows/bin/$program.exe")
  mkdir -p "$out"
  local code=0
  (cd "$out" && "${run[@]}" --headless --data "$data" --sound-card "$card" --trace trace.jsonl \
     --audio-out music.wav "$@" >log.raw 2>&1) || code=$?
  tr -d '\r' <"$out/log.raw" | sed "s|$windows/bin/||; s|$native/bin/||" >"$out/log"
  rm "$out/log.raw"
  echo "$code" >"$out/exit"
  (cd "$out" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$scratch/$name.sums"
  rm -rf "$out"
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
    play "$side" $run &
  done
done
wait

same=0 differ=0
for run in "${runs[@]}"; do
  read -r name program card rest <<<"$run"
  a="$scratch/native_$name.sums" b="$scratch/windows_$name.sums"
  if [ -s "$a" ] && cmp -s "$a" "$b"; then
    echo "$program --sound-card $card $rest: Windows as native ($(wc -l <"$a") files)"
    same=$((same + 1))
  else
    echo "$program --sound-card $card $rest: Windows differs from native:"
    diff "$a" "$b" | head -n 10 || true
    differ=$((differ + 1))
  fi
done
echo "windows: $same passed, $differ failed"
[ "$differ" = 0 ]
