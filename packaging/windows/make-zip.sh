#!/usr/bin/env bash
# Makes the Windows zip: the four programs (stripped), the data set and the README.
#   packaging/windows/make-zip.sh WINDOWS_BUILD DATA_DIR ZIP
# The zip holds them at its top: unpacked into a folder, the programs find the data set in
# data\ beside them.
set -euo pipefail
build="${1:?usage: make-zip.sh WINDOWS_BUILD DATA_DIR ZIP}"
data="${2:?usage: make-zip.sh WINDOWS_BUILD DATA_DIR ZIP}"
zip_path="${3:?usage: make-zip.sh WINDOWS_BUILD DATA_DIR ZIP}"
here="$(cd "$(dirname "$0")" && pwd)"
zip_path="$(cd "$(dirname "$zip_path")" && pwd)/$(basename "$zip_path")"
programs=(chapter1 chapter2 chapter3 demo-player)

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/data"
for p in "${programs[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$p.exe" "$build/bin/$p.exe"
done
# The data set's files as the native build made them; nothing else of its folder (the stamp).
find "$data" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$stage/data/" \;
# Windows's own line ends, for Notepad before Windows 10.
sed 's/$/\r/' "$here/README.txt" >"$stage/README.txt"
# The same bytes for the same inputs: one time stamp for all, no extra attributes, sorted.
find "$stage" -exec touch -h -d "2000-01-01 00:00:00 UTC" {} +
rm -f "$zip_path.part"
(cd "$stage" && find . -type f | LC_ALL=C sort | sed 's|^\./||' | zip -q -X -9 "$zip_path.part" -@)
mv "$zip_path.part" "$zip_path"
