#!/usr/bin/env bash
# Makes the Windows zip: the four programs (stripped), the data set, the README, the demo's
# licences and the notices of the third-party code built into the programs.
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
root="$(cd "$here/../.." && pwd)"
# One time for everything the zip holds, the last commit's unless given: the entries' dates, and
# the PE header's, which strip writes anew (the linker writes none).
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}"
for p in "${programs[@]}"; do
  x86_64-w64-mingw32-strip -o "$stage/$p.exe" "$build/bin/$p.exe"
done
# The data set's files as the native build made them; nothing else of its folder (the stamp).
find "$data" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$stage/data/" \;
"$root/packaging/notices/make_notices.sh" windows text "$stage/THIRD-PARTY-NOTICES.txt"
cp "$root/LICENSE" "$stage/LICENSE.txt"
cp "$root/LICENSE-data" "$stage/LICENSE-data.txt"
# Windows's own line ends, for Notepad before Windows 10.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "make-zip.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$here/README.txt" >"$stage/README.txt"
for f in THIRD-PARTY-NOTICES.txt LICENSE.txt LICENSE-data.txt; do sed -i 's/$/\r/' "$stage/$f"; done
# The same bytes for the same inputs: the one time as UTC, the same modes, no extra
# attributes, sorted.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$zip_path.part"
(cd "$stage" && find . -type f | LC_ALL=C sort | sed 's|^\./||' | TZ=UTC zip -q -X -9 "$zip_path.part" -@)
mv "$zip_path.part" "$zip_path"
