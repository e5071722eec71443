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
# Debian's Emscripten runs its JavaScript optimiser (an -O link, as configure's probes make)
# on node with the system's modules.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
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

# Built for size: the page downloads them. libopenmpt leaves out what a module of the data set
# (ProTracker's format, which tools/music writes) never reaches: the reverb, the loaders of
# every other format, the packed containers and the mixer's plugins (DEMO_MOD_ONLY, below),
# which are most of its code.
export CFLAGS="-Oz -fexceptions" CXXFLAGS="-Oz -fexceptions"
openmpt_defines="-DNO_REVERB -DDEMO_MOD_ONLY"
# What DEMO_MOD_ONLY covers in libopenmpt's sources: a cache built before one was added is built again.
openmpt_patches="loaders containers plugins"

zlib_steps() {
  cd "$dir" && emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j"$jobs" libz.a && emmake make install
}
libpng_steps() {
  cd "$dir" && emconfigure ./configure --host=wasm32-unknown-none --prefix="$prefix" --disable-shared --enable-static \
      CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
    emmake make -j"$jobs" && emmake make install
}
# The table of loaders, each format probed in turn, keeps ProTracker's alone under DEMO_MOD_ONLY:
# a module of the data set is no other format's (every probe before it fails on it, or it would
# not play as a MOD natively), so it loads as before, and the linker drops the other loaders.
# The packed containers (XPK, PP20, MMCMP, UMX) are unwrapped before the loaders look: a module
# of the data set is a plain file. The plugins a module's own chunk names: ProTracker's has
# none (the LFO is kept, as the table may not be empty).
mod_only() {
  grep -q DEMO_MOD_ONLY soundlib/Sndfile.cpp ||
    sed -i -E 's/^(\s*MPT_DECLARE_FORMAT\((\w+)\),)$/#ifndef DEMO_MOD_ONLY\n\1\n#endif/; s/^#ifndef DEMO_MOD_ONLY\n(.*\(MOD\),)\n#endif$/\1/' soundlib/Sndfile.cpp
  grep -q 'DEMO_MOD_ONLY // containers' soundlib/Sndfile.cpp ||
    sed -i -E 's/^(\s*if\(packedContainerType == ModContainerType::None \&\& Unpack(XPK|PP20|MMCMP|UMX)\(.*)$/#ifndef DEMO_MOD_ONLY \/\/ containers\n\1\n#endif/' soundlib/Sndfile.cpp
  grep -q DEMO_MOD_ONLY soundlib/plugins/PluginManager.cpp ||
    sed -i -E 's/^(\s*\{ (DMO::\w+|DigiBoosterEcho|SymMODEcho)::Create.*)$/#ifndef DEMO_MOD_ONLY\n\1\n#endif/' soundlib/plugins/PluginManager.cpp
}
libopenmpt_steps() {
  cd "$dir" && mod_only && emconfigure ./configure --host=wasm32-unknown-none --prefix="$prefix" --disable-shared --enable-static \
      CPPFLAGS="$openmpt_defines" --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-zlib \
      --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
      --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc &&
    emmake make -j"$jobs" && emmake make install
}

# The flags each library was built with are kept beside it: a cache built with others (an older
# checkout's) builds that library again, from a clean source folder.
# fresh NAME LIBRARY: whether LIBRARY is there and was built with the flags of now.
fresh() {
  local stamp="$prefix/lib/$1.flags"
  [ -f "$prefix/lib/$2" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(flags_of "$1")" ]
}
flags_of() { printf '%s\n' "CFLAGS=$CFLAGS" "CXXFLAGS=$CXXFLAGS"; [ "$1" != libopenmpt ] || printf '%s\n' "$openmpt_defines" "$openmpt_patches"; }
# stamped NAME: notes the flags NAME was built with.
stamped() { flags_of "$1" >"$prefix/lib/$1.flags"; }
# clean: the source folder as unpacked, but for what an earlier build left in it.
clean() { if [ -f "$dir/Makefile" ]; then (cd "$dir" && make distclean >/dev/null 2>&1) || true; fi; }

if ! fresh zlib libz.a; then
  dir="$(fetch zlib)"
  clean
  built zlib zlib_steps
  stamped zlib
fi
if ! fresh libpng libpng16.a; then
  dir="$(fetch libpng1.6)"
  clean
  built libpng libpng_steps
  stamped libpng
fi
if ! fresh libopenmpt libopenmpt.a; then
  dir="$(fetch libopenmpt)"
  clean
  built libopenmpt libopenmpt_steps
  stamped libopenmpt
fi
echo "web libraries in $prefix"
