#!/usr/bin/env bash
# Checks that the wasm programs under node play exactly as the native ones: for each program
# and sound card, the same trace, the same frame at every retrace and the same WAV, byte for byte.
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

# play SIDE PROGRAM CARD: the run's outputs in scratch/SIDE_PROGRAM_CARD, their sums beside.
# What it printed and its exit code are outputs too: without a sound card a chapter ends as
# on DOS, with its message and its code.
play() {
  local side="$1" program="$2" card="$3" out="$scratch/$1_$2_$3"
  local run=("$native/bin/$program")
  [ "$side" = wasm ] && run=(node --no-experimental-fetch "$wasm/bin/$program.js")
  mkdir -p "$out/frames"
  local code=0
  (cd "$out" && "${run[@]}" --headless --data "$data" --sound-card "$card" --trace trace.jsonl \
     --frames frames --audio-out music.wav >log 2>&1) || code=$?
  echo "$code" >"$out/exit"
  (cd "$out" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$out.sums"
  rm -rf "$out"
}

pids=()
for program in "${programs[@]}"; do
  for card in "${cards[@]}"; do
    for side in native wasm; do
      play "$side" "$program" "$card" & pids+=($!)
    done
  done
done
for pid in "${pids[@]}"; do wait "$pid"; done

same=0 differ=0
for program in "${programs[@]}"; do
  for card in "${cards[@]}"; do
    a="$scratch/native_${program}_$card.sums" b="$scratch/wasm_${program}_$card.sums"
    if [ -s "$a" ] && cmp -s "$a" "$b"; then
      echo "$program --sound-card $card: wasm as native ($(wc -l <"$a") files)"
      same=$((same + 1))
    else
      echo "$program --sound-card $card: wasm differs from native:"
      diff "$a" "$b" | head -n 10 || true
      differ=$((differ + 1))
    fi
  done
done
echo "web: $same passed, $differ failed"
[ "$differ" = 0 ]
