#!/usr/bin/env bash
# Checks a recording by the Windows program under Wine against the native one, through a
# stand-in for ffmpeg built for each (tests/windows/fake_ffmpeg.cpp): the frames sent on the
# pipe, the music muxed in, the arguments and the length the first pass found are the same,
# for a video whose name has a space and letters of other languages; and ffmpeg.exe in the
# current folder is never the one run.
#   tests/windows/wine_record.sh NATIVE_BUILD WINDOWS_BUILD
# (KEEP=1 leaves its scratch folder, with its Wine prefix, for a look after a failure.)
set -euo pipefail
usage="usage: tests/windows/wine_record.sh NATIVE_BUILD WINDOWS_BUILD"
native="$(cd "${1:?$usage}" && pwd)"
windows="$(cd "${2:?$usage}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/windows/wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
mkdir -p "$scratch/bin-native" "$scratch/bin-windows" "$scratch/native" "$scratch/windows"
g++ -std=c++20 -O2 -o "$scratch/bin-native/ffmpeg" "$here/fake_ffmpeg.cpp"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -municode -static -o "$scratch/bin-windows/ffmpeg.exe" "$here/fake_ffmpeg.cpp"
# An ffmpeg.exe in the current folder that would spoil the recording if it were run.
printf 'not a program' >"$scratch/windows/ffmpeg.exe"
video="запись demo.mkv"
failed=0
fail() { echo "record: $*"; failed=1; }

code=0
(cd "$scratch/native" && PATH="$scratch/bin-native:$PATH" "$native/bin/chapter2" --data "$native/data" \
   --record "$video" --record-size 320x240 >log 2>&1) || code=$?
[ "$code" = 0 ] || fail "the native recording ended with $code: $(cat "$scratch/native/log")"
code=0
(cd "$scratch/windows" && WINEPATH="$(winepath -w "$scratch/bin-windows")" wine "$windows/bin/chapter2.exe" \
   --data "$native/data" --record "$video" --record-size 320x240 >log 2>&1) || code=$?
[ "$code" = 0 ] || fail "the Windows recording ended with $code: $(tr -d '\r' <"$scratch/windows/log")"
cmp -s "$scratch/native/$video" "$scratch/windows/$video" ||
  fail "the recordings differ: $(diff "$scratch/native/$video" "$scratch/windows/$video" 2>&1 | head -n 6)"
# The progress's last line: the seconds done of the length the first pass found.
last() { tr '\r' '\n' <"$1" | grep ' s of ' | tail -n1 | sed 's/, [0-9.]*x//'; }
[ -n "$(last "$scratch/native/log")" ] && [ "$(last "$scratch/native/log")" = "$(last "$scratch/windows/log")" ] ||
  fail "the length pass: native '$(last "$scratch/native/log")', Windows '$(last "$scratch/windows/log")'"
# Without an ffmpeg.exe on PATH (the one in the current folder is no program): said so, code 1.
code=0
(cd "$scratch/windows" && WINEPATH= wine "$windows/bin/chapter2.exe" --data "$native/data" --record "missing.mkv" \
   >log 2>&1) || code=$?
[ "$code" = 1 ] || fail "without ffmpeg.exe the recording ended with $code, not 1"
grep -q "ffmpeg.exe is in no folder on PATH" "$scratch/windows/log" || fail "without ffmpeg.exe: $(tr -d '\r' <"$scratch/windows/log")"
[ ! -e "$scratch/windows/missing.mkv" ] || fail "without ffmpeg.exe a video was left"
left=$(find "$scratch/windows" -name '.*' | wc -l)
[ "$left" = 0 ] || fail "$left temporaries left beside the video"
[ "$failed" = 0 ] && echo "record: the Windows recording as native ($(wc -l <"$scratch/native/$video") lines)"
[ "$failed" = 0 ]
