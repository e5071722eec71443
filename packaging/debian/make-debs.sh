#!/usr/bin/env bash
# The two Debian packages of a native build, made by dpkg-deb from its install: demo-chapters
# (the player, the chapters, the window module, the data set) and demo-chapters-tools
# (demotool), each depending on the libraries its own programs need (dpkg-shlibdeps).
#   packaging/debian/make-debs.sh BUILD OUT_DIR
# Reproducible: every file dated SOURCE_DATE_EPOCH (the last commit's time when unset), owned by
# root, with fixed modes; dpkg-deb clamps its archives' dates to it.
set -euo pipefail
usage="usage: make-debs.sh BUILD OUT_DIR"
build="$(cd "${1:?$usage}" && pwd)"
out="${2:?$usage}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "make-debs.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}"
maintainer="The demo's porters <porters@localhost>"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# make_deb COMPONENT PACKAGE SECTION SUMMARY DESCRIPTION [CONTROL LINES...]
make_deb() {
  local component="$1" package="$2" section="$3" summary="$4" description="$5"; shift 5
  local stage="$work/$package"
  DESTDIR="$stage" cmake --install "$build" --prefix /usr --component "$component" --strip >/dev/null
  # The libraries the package's own programs and module need, as dpkg-shlibdeps finds them.
  local elves=() f
  while IFS= read -r -d '' f; do
    if head -c 4 "$f" | grep -q $'^\x7fELF'; then elves+=("-e$f"); fi
  done < <(find "$stage" -type f -print0 | LC_ALL=C sort -z)
  local depends=""
  if [ ${#elves[@]} -gt 0 ]; then
    mkdir -p "$work/shlibs/debian"
    printf 'Source: demo\n\nPackage: %s\nArchitecture: any\n' "$package" >"$work/shlibs/debian/control"
    depends="$(cd "$work/shlibs" && dpkg-shlibdeps -O "${elves[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
  fi
  # The package's changelog, in Debian's form: this version's section of NEWS.md.
  {
    echo "$package ($version) unstable; urgency=medium"
    echo
    awk -v v="$version" '/^## / { on = ($2 == v); next } on && NF' "$root/NEWS.md" |
      sed -e 's/^- /* /' -e 's/^/  /'
    echo
    echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
  } | gzip -9n >"$stage/usr/share/doc/$package/changelog.gz"
  find "$stage" -type d -exec chmod 0755 {} +
  find "$stage" -type f -exec chmod 0644 {} +
  [ ! -d "$stage/usr/bin" ] || find "$stage/usr/bin" -type f -exec chmod 0755 {} +
  mkdir -p "$stage/DEBIAN"
  (cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
  {
    echo "Package: $package"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
    [ -n "$depends" ] && echo "Depends: $depends"
    local line
    for line in "$@"; do echo "$line"; done
    echo "Section: $section"
    echo "Priority: optional"
    echo "Description: $summary"
    echo "$description" | fold -s -w 72 | sed -e 's/ *$//' -e 's/^/ /'
  } >"$stage/DEBIAN/control"
  chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$out/${package}_${version}_${arch}.deb" >/dev/null
  echo "$out/${package}_${version}_${arch}.deb"
}

make_deb player demo-chapters misc "three-chapter PC demo of the early 1990s, ported, with its data set" \
  "The demo's three chapters one after another in one window (demo-player), or each alone (chapter1, chapter2, chapter3); headless, a run writes its frames, its music as a WAV, its trace or a video." \
  "Suggests: ffmpeg"
make_deb tools demo-chapters-tools devel "tools for the data formats of the ported three-chapter demo" \
  "demotool encodes, decodes and previews the demo's pictures (RLP, PIC), font (FNT), text screens (TXP) and modules (MOD)."
