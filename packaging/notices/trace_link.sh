#!/usr/bin/env bash
# The web build's link launcher: runs the link with the linker's --trace, and keeps the files it
# names (every object, and every archive member it took) in DIR/NAME.trace, NAME being the
# output's. Emscripten passes wasm-ld no dependency file or map, but this.
#   trace_link.sh DIR LINK COMMAND...
set -euo pipefail
dir="$1"; shift
out=""
previous=""
for a in "$@"; do
  [ "$previous" = "-o" ] && out="$a"
  previous="$a"
done
[ -n "$out" ] || exec "$@"
name="$(basename "$out")"
name="${name%%.*}"
mkdir -p "$dir"
"$@" -Wl,--trace >"$dir/$name.trace.part"
mv "$dir/$name.trace.part" "$dir/$name.trace"
