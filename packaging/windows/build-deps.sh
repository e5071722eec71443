#!/usr/bin/env bash
# The libraries the Windows programs link, cross-built from Debian's own sources with MinGW-w64:
# SDL2, libopenmpt, zlib and libpng, static, into a prefix that is kept between builds.
#   packaging/windows/build-deps.sh PREFIX
# The sources come through a private apt configuration with a deb-src line, so the system's
# own apt sources are left as they are.
set -euo pipefail
prefix="${1:?usage: packaging/windows/build-deps.sh PREFIX}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
work="$prefix/work"
host=x86_64-w64-mingw32
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
# Each configure finds what was built before it here, and nothing of the build machine's.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
jobs=$(nproc)

if [ -f "$prefix/.done" ]; then exit 0; fi
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
echo "deb-src http://deb.debian.org/debian bookworm main" >"$work/apt/sources.list"
apt_private=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
apt-get "${apt_private[@]}" update -qq
(cd "$work/src" && apt-get "${apt_private[@]}" source --download-only -qq zlib libpng1.6 libsdl2 libopenmpt 2>&1 |
   grep -v "unsandboxed" || true)

unpack() {  # unpack PATTERN: the upstream tarball of a package, unpacked once; prints its folder
  local tarball
  tarball=$(ls "$work/src"/$1_*.orig.tar.* | head -n1)
  local dir="$work/build/$1"
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    tar -xf "$tarball" -C "$dir" --strip-components=1
  fi
  echo "$dir"
}

# zlib: its own configure, told the cross tools through the environment.
dir=$(unpack zlib)
(cd "$dir" && CHOST=$host ./configure --static --prefix="$prefix" >/dev/null && make -j"$jobs" libz.a >/dev/null &&
  make install-libLTLIBRARIES install >/dev/null 2>&1 || make install >/dev/null)

common=(--host=$host --prefix="$prefix" --disable-shared --enable-static)
dir=$(unpack libpng1.6)
(cd "$dir" && ./configure "${common[@]}" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >/dev/null &&
  make -j"$jobs" >/dev/null && make install >/dev/null)

dir=$(unpack libsdl2)
(cd "$dir" && ./configure "${common[@]}" >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null)

dir=$(unpack libopenmpt)
(cd "$dir" && ./configure "${common[@]}" --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >/dev/null &&
  make -j"$jobs" >/dev/null && make install >/dev/null)

# CLI11 is headers only: the build machine's copy serves the cross build as it is.
mkdir -p "$prefix/include"
cp -r /usr/include/CLI "$prefix/include/"
touch "$prefix/.done"
