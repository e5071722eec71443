# shellcheck shell=bash
# Sourced by the checks that one build plays exactly as another (tests/same_output.sh,
# tests/web/node_identical.sh, tests/windows/wine_identical.sh): a run played headless with
# every output it can write, the outputs reduced to their sums, and two sets of sums compared.
# What differs between them is how a program is started (natively, under node, under Wine)
# and which runs they compare; what a run writes and how it is judged is here, once.

# play OUT COMMAND...: runs COMMAND (the program and its options) headless in the folder OUT,
# made here, writing the trace, a frame at every retrace and the WAV there, then leaves in
# OUT.sums the sha256 of every file under OUT (of a frame, of its pixels) and removes OUT. Set before the call:
#   play_frames=0      no frames (a run whose frames another run already covers)
#   play_messages=CMD  what the program printed and its exit code are outputs too (OUT/log and
#                      OUT/exit), the messages read through CMD (cat: as they are; a filter
#                      for what may differ, as a console's line ends); CMD is one word, a
#                      command or a function of the caller. Empty: its messages are shown as
#                      they come, and a run that fails fails the play.
play_frames=1
play_messages="cat"
play() {
  local out="$1"; shift
  local options=(--headless --trace trace.jsonl --audio-out music.wav)
  mkdir -p "$out"
  if [ "$play_frames" = 1 ]; then
    mkdir -p "$out/frames"
    options+=(--frames frames)
  fi
  if [ -z "$play_messages" ]; then
    (cd "$out" && "$@" "${options[@]}") || return
  else
    local code=0
    (cd "$out" && "$@" "${options[@]}" >log.raw 2>&1) || code=$?
    "$play_messages" <"$out/log.raw" >"$out/log"
    rm "$out/log.raw"
    echo "$code" >"$out/exit"
  fi
  (cd "$out" && find . -type f ! -name '*.png' -print0 | sort -z | xargs -0 -r sha256sum) >"$out.sums"
  (cd "$out" && pixel_sums) >>"$out.sums"
  rm -rf "$out"
}

# pixel_sums: for each PNG under the current folder, a sum of its pixels as decoded (ImageMagick's
# signature) and its name. The pictures are compared, not their bytes: the native programs
# deflate their frames with libdeflate, the programs under node and Wine with zlib,
# and each makes other bytes for the same pixels. Most frames repeat the one before byte for byte:
# each set of equal files is decoded once.
pixel_sums() {
  find . -type f -name '*.png' -print0 | sort -z | xargs -0 -r sha256sum >png.bytes
  awk '!seen[$1]++ { print $2 }' png.bytes | xargs -r identify -format "%i %#\n" >png.pixels
  awk 'FNR == NR { pixels[$1] = $2; next }
       { if (!($1 in first)) first[$1] = $2; print "pixels:" pixels[first[$1]] "  " $2 }' png.pixels png.bytes
  rm png.bytes png.pixels
}

# compare A B SAME DIFFERS: 0 when the sums A and B are there and the same, printing
# "SAME (N files)"; else 1, printing "DIFFERS:" and the first lines that differ.
compare() {
  local a="$1" b="$2"
  if [ -s "$a" ] && cmp -s "$a" "$b"; then
    echo "$3 ($(wc -l <"$a") files)"
    return 0
  fi
  echo "$4:"
  diff "$a" "$b" | head -n 10 || true
  return 1
}
