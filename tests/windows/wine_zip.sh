#!/usr/bin/env bash
# Checks the Windows zip as a user has it: unpacked into an empty folder (whose name has spaces
# and letters of other languages, as a user's folder has), demo-player.exe runs headless from
# there and from elsewhere (named by a drive letter and backslashes), finds the data set beside
# it, plays as the native player does (the same trace) and ends with 0; the zip holds the four
# programs, the data set and the README, and no DLL they would need is missing.
#   tests/windows/wine_zip.sh NATIVE_BUILD ZIP
# (KEEP=1 leaves its scratch folder, with its Wine prefix, for a look after a failure.)
set -euo pipefail
usage="usage: tests/windows/wine_zip.sh NATIVE_BUILD ZIP"
native="$(cd "${1:?$usage}" && pwd)"
zip_file="$(cd "$(dirname "${2:?$usage}")" && pwd)/$(basename "$2")"
# shellcheck source=tests/windows/wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
failed=0
fail() { echo "zip: $*"; failed=1; }

unpacked="$scratch/Jürgen's demo 音楽"
mkdir "$unpacked" "$scratch/elsewhere"
(cd "$unpacked" && unzip -q "$zip_file")
for f in chapter1.exe chapter2.exe chapter3.exe demo-player.exe README.txt; do
  [ -f "$unpacked/$f" ] || fail "no $f"
done
for f in "$native"/data/*; do
  cmp -s "$f" "$unpacked/data/$(basename "$f")" || fail "data/$(basename "$f") is not the native build's"
done
# Every DLL a program imports is one that Windows has: none is left to ship beside them.
for exe in "$unpacked"/*.exe; do
  x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | while read -r dll; do
    case "${dll,,}" in
      kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|imm32.dll|\
      setupapi.dll|version.dll|winmm.dll|msvcrt.dll) ;;
      *) [ -f "$unpacked/$dll" ] || echo "$(basename "$exe") needs $dll" ;;
    esac
  done
done >"$scratch/missing"
[ -s "$scratch/missing" ] && fail "$(cat "$scratch/missing")"
# Each program opens no console of its own, and Explorer finds its icon and its version, the
# native programs' one.
version=$("$native/bin/chapter1" --version | sed 's/.* //')
for exe in "$unpacked"/*.exe; do
  name=$(basename "$exe")
  x86_64-w64-mingw32-objdump -p "$exe" | grep '^Subsystem.*(Windows GUI)' >/dev/null || fail "$name is not of the window's subsystem"
  resources=$(wrestool -l "$exe")
  grep -q 'type=group_icon' <<<"$resources" || fail "$name has no icon"
  [ "$(grep -c 'type=icon ' <<<"$resources")" -ge 4 ] || fail "$name's icon has fewer than four sizes"
  # Its strings are UTF-16: the names and values are ASCII once the zero bytes are gone.
  wrestool -x --raw --type=16 "$exe" | tr -d '\0' | grep -a "FileVersion$version" >/dev/null ||
    fail "$name's version resource does not say $version"
done

"$native/bin/demo-player" --headless --data "$native/data" --trace "$scratch/native.jsonl" >/dev/null
# From its own folder, with nothing but the unpacked zip on its path.
code=0
(cd "$unpacked" && env -i HOME="$scratch" LANG=C.UTF-8 WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all \
   PATH=/usr/bin:/bin DISPLAY= wine demo-player.exe --headless --trace here.jsonl >"$scratch/log" 2>&1) || code=$?
[ "$code" = 0 ] || fail "demo-player.exe --headless from its folder ended with $code: $(tr -d '\r' <"$scratch/log")"
cmp -s "$scratch/native.jsonl" "$unpacked/here.jsonl" || fail "its trace is not the native player's"
# From another folder: the data set is the one beside the program.
code=0
(cd "$scratch/elsewhere" && wine "$(winepath -w "$unpacked/demo-player.exe")" --headless \
   --trace "$(winepath -w "$scratch/elsewhere")\\трасса.jsonl" >"$scratch/log" 2>&1) || code=$?
[ "$code" = 0 ] || fail "demo-player.exe --headless from another folder ended with $code: $(tr -d '\r' <"$scratch/log")"
cmp -s "$scratch/native.jsonl" "$scratch/elsewhere/трасса.jsonl" || fail "its trace from another folder is not the native player's"
[ "$failed" = 0 ] && echo "zip: $(unzip -Z1 "$zip_file" | wc -l) files, demo-player.exe plays from it as native"
[ "$failed" = 0 ]
