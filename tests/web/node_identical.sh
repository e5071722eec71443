#!/usr/bin/env bash
# Checks that the wasm programs under node play exactly as the native ones: for each program
# and sound card, the same trace and WAV byte for byte and the same pixels in the frame at every
# retrace.
#   tests/web/node_identical.sh NATIVE_BUILD WASM_BUILD [PROGRAM...]
set -euo pipefail
native="$(cd "${1:?usage: tests/web/node_identical.sh NATIVE_BUILD WASM_BUILD [PROGRAM...]}" && pwd)"
wasm="$(cd "${2:?usage: tests/web/node_identical.sh NATIVE_BUILD WASM_BUILD [PROGRAM...]}" && pwd)"
shift 2
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(chapter1 chapter2 chapter3 demo-player)
cards=(none sb sbpro gus)
data="$native/data"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# shellcheck source=tests/play_compare.sh
source "$(dirname "$0")/../play_compare.sh"

# play_side SIDE PROGRAM CARD: the run's sums in scratch/SIDE_PROGRAM_CARD.sums. What it
# printed and its exit code are outputs too: without a sound card a chapter ends as on DOS,
# with its message and its code.
play_side() {
  local side="$1" program="$2" card="$3"
  local run=("$native/bin/$program")
  [ "$side" = wasm ] && run=(node --no-experimental-fetch "$wasm/bin/$program.js")
  play "$scratch/$1_$2_$3" "${run[@]}" --data "$data" --sound-card "$card"
}

pids=()
for program in "${programs[@]}"; do
  for card in "${cards[@]}"; do
    for side in native wasm; do
      play_side "$side" "$program" "$card" & pids+=($!)
    done
  done
done
for pid in "${pids[@]}"; do wait "$pid"; done

same=0 differ=0
for program in "${programs[@]}"; do
  for card in "${cards[@]}"; do
    if compare "$scratch/native_${program}_$card.sums" "$scratch/wasm_${program}_$card.sums" \
         "$program --sound-card $card: wasm as native" "$program --sound-card $card: wasm differs from native"; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
    fi
  done
done
echo "web: $same passed, $differ failed"
[ "$differ" = 0 ]
