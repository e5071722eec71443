#!/usr/bin/env bash
# The Debian packages as a user gets them (packaging/debian/make-debs.sh on this build): each
# one's copyright file carries the notice of everything compiled into its programs
# (notices_test.py, from what the build linked), the player's package depends on none of the
# libraries only demotool needs, the programs are stripped, and the package, the programs'
# --version and the build say one version.
#   tests/packaging/deb_test.sh BUILD
set -euo pipefail
build="$(cd "${1:?usage: tests/packaging/deb_test.sh BUILD}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "deb: $*"; failed=1; }

"$root/packaging/debian/make-debs.sh" "$build" "$scratch/out" >/dev/null 2>"$scratch/err" ||
  { cat "$scratch/err"; fail "make-debs.sh failed"; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
check() {   # check PACKAGE DELIVERABLE PROGRAM...
  local package="$1" deliverable="$2"; shift 2
  local deb=("$scratch/out/${package}_${version}_"*.deb)
  [ -f "${deb[0]}" ] || { fail "no package $package $version"; return; }
  local tree="$scratch/$package"
  mkdir -p "$tree"
  dpkg-deb -x "${deb[0]}" "$tree"
  dpkg-deb -f "${deb[0]}" Depends >"$scratch/$package.depends"
  [ "$(dpkg-deb -f "${deb[0]}" Version)" = "$version" ] || fail "$package is not version $version"
  local programs=() p
  for p in "$@"; do programs+=(--program "$p"); done
  python3 "$here/notices_test.py" --deliverable "$deliverable" --source "$root" --build "$build" "${programs[@]}" \
    --notices "$tree/usr/share/doc/$package/copyright" || fail "$package lacks a notice"
  local f
  for f in "$tree"/usr/bin/* "$tree"/usr/lib/demo/*.so; do
    [ -e "$f" ] || continue
    if readelf -S "$f" | grep -q '\.debug_info\|\.symtab'; then fail "$(basename "$f") is not stripped"; fi
    case "$f" in
      */bin/*)
        "$f" --version | head -1 | grep -qx "$(basename "$f") $version" || fail "$(basename "$f") --version is not $version"
        ;;
    esac
  done
}
check demo-chapters deb demo-player chapter1 chapter2 chapter3 demo_window
check demo-chapters-tools deb-tools demotool
[ ! -e "$scratch/demo-chapters/usr/bin/demotool" ] || fail "demotool is in the player's package"
grep -q libsdl2 "$scratch/demo-chapters.depends" || fail "the player's package does not depend on SDL2"
for lib in libfluidsynth libxmp libcairo libfreetype; do
  if grep -q "$lib" "$scratch/demo-chapters.depends"; then fail "the player's package depends on $lib, which only demotool needs"; fi
done
grep -q libfluidsynth "$scratch/demo-chapters-tools.depends" || fail "the tools' package does not depend on libfluidsynth"
[ "$failed" -eq 0 ] && echo "deb: both packages hold their notices, their own dependencies and version $version"
exit "$failed"
