#!/usr/bin/env bash
# Builds the C libraries the web page links (libopenmpt, zlib, libpng) for wasm from Debian's source.
# usage: host/web/build_libraries.sh CACHE_DIR
# The sources come through a private apt configuration of source lines made from the system's
# own, so that the machine's apt set-up is left as it is; the static libraries and their
# headers go to CACHE_DIR/prefix, and a library already there is not built again.
set -euo pipefail
cache="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$cache/prefix"
src="$cache/src"
apt_dir="$cache/apt"
jobs="${DEMO_JOBS:-6}"
mkdir -p "$prefix" "$src"

# apt-get with a configuration of its own that knows the deb-src lines of the system's sources.
private_apt() {
  apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root -o DPkg::Lock::Timeout=600 "$@"
}

prepare_apt() {
  [ -f "$apt_dir/ready" ] && return 0
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources.list"
  fi
  private_apt update -qq
  touch "$apt_dir/ready"
}

# fetch PACKAGE: unpacks its Debian source under src/ once; prints the folder.
fetch() {
  local package="$1" dir
  dir="$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -1)"
  if [ -z "$dir" ]; then
    prepare_apt
    # The newest source first; a mirror that lacks an update's source still has the release's.
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    (cd "$src" && { private_apt source -qq "$package" >/dev/null 2>&1 ||
                    private_apt source -qq "$package/$codename" >/dev/null 2>&1; }) ||
      { echo "cannot fetch the source of $package" >&2; return 1; }
    dir="$(find "$src" -maxdepth 1 -type d -name "$package-*" | head -1)"
  fi
  [ -n "$dir" ] || { echo "no source folder for $package" >&2; return 1; }
  echo "$dir"
}

# built NAME STEPS: a library's steps (a function) in a subshell, their output in NAME.log in the
# cache, which is shown only when a step fails: autotools' notes and warnings about a cross build
# that goes as meant (tools not prefixed with the host triplet, em++ probed without input) are no
# one's concern.
built() {
  local name="$1" log="$cache/$1.log"
  echo "building $name for wasm (its log: $log)"
  if ! ("$2") >"$log" 2>&1; then
    echo "$name did not build; the end of $log:" >&2
    tail -n 40 "$log" >&2
    return 1
  fi
}

export CFLAGS="-O2 -fexceptions" CXXFLAGS="-O2 -fexceptions"

zlib_steps() {
  cd "$dir" && emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j"$jobs" libz.a && emmake make install
}
libpng_steps() {
  cd "$dir" && emconfigure ./configure --host=wasm32-unknown-none --prefix="$prefix" --disable-shared --enable-static \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
    emmake make -j"$jobs" && emmake make install
}
libopenmpt_steps() {
  cd "$dir" && emconfigure ./configure --host=wasm32-unknown-none --prefix="$prefix" --disable-shared --enable-static \
      --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-zlib \
      --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
      --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc &&
    emmake make -j"$jobs" && emmake make install
}

if [ ! -f "$prefix/lib/libz.a" ]; then
  dir="$(fetch zlib)"
  built zlib zlib_steps
fi
if [ ! -f "$prefix/lib/libpng16.a" ]; then
  dir="$(fetch libpng1.6)"
  built libpng libpng_steps
fi
if [ ! -f "$prefix/lib/libopenmpt.a" ]; then
  dir="$(fetch libopenmpt)"
  built libopenmpt libopenmpt_steps
fi
echo "web libraries in $prefix"
