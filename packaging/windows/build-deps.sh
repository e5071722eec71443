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
# Debian's binutils make deterministic archives, where libtool's default "cru" has ar warn that
# it ignores the u: the flags without it make the same archive.
export AR_FLAGS=cr ARFLAGS=cr
# Each configure finds what was built before it here, and nothing of the build machine's.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
jobs=$(nproc)

if [ -f "$prefix/.done" ]; then exit 0; fi
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
echo "deb-src http://deb.debian.org/debian bookworm main" >"$work/apt/sources.list"
apt_private=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o DPkg::Lock::Timeout=600)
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

# built NAME STEPS: a library's steps (a function) in a subshell, their output in NAME.log beside
# the sources, which is shown only when a step fails: autotools' notes and warnings about a cross
# build that goes as meant (tools not prefixed with the host triplet) are no one's concern.
built() {
  local name="$1" log="$work/$1.log"
  echo "building $name for Windows (its log: $log)"
  if ! ("$2") >"$log" 2>&1; then
    echo "$name did not build; the end of $log:" >&2
    tail -n 40 "$log" >&2
    return 1
  fi
}

common=(--host=$host --prefix="$prefix" --disable-shared --enable-static)
# zlib: its own configure, told the cross tools through the environment.
zlib_steps() {
  cd "$dir" && CHOST=$host ./configure --static --prefix="$prefix" && make -j"$jobs" libz.a &&
    { make install-libLTLIBRARIES install || make install; }
}
libpng_steps() {
  cd "$dir" && ./configure "${common[@]}" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
    make -j"$jobs" && make install
}
libsdl2_steps() { cd "$dir" && ./configure "${common[@]}" && make -j"$jobs" && make install; }
libopenmpt_steps() {
  cd "$dir" && ./configure "${common[@]}" --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
      --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
      --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
    make -j"$jobs" && make install
}
for library in zlib libpng1.6 libsdl2 libopenmpt; do
  dir=$(unpack $library)
  built "$library" "${library%1.6}_steps"
done

# CLI11 is headers only: the build machine's copy serves the cross build as it is.
mkdir -p "$prefix/include"
cp -r /usr/include/CLI "$prefix/include/"
touch "$prefix/.done"
