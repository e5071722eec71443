#!/usr/bin/env bash
# Checks tools/layout/tree_metrics.sh on two small trees made here, whose sizes are known by
# construction: the machine's and the host's subfolders counted one by one, every other folder
# as a whole however deep; and that without a function measurer the other figures still come,
# with the tool named.
#   tests/layout/tree_metrics_test.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
metrics="$root/tools/layout/tree_metrics.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
put() {   # put FILE LINE...: writes the lines to the file, making its folder
  mkdir -p "$(dirname "$1")"
  local f="$1"; shift
  printf '%s\n' "$@" >"$f"
}
flat() { tr -s ' ' | tr '\n' '|' | sed 's/|$//'; }   # one line, runs of spaces as one
expect() {   # expect NAME TEXT...: each text (lines in a row) is in the output
  local name="$1" text; shift
  for text in "$@"; do
    if [[ "$(flat <<<"$out")" != *"$(flat <<<"$text")"* ]]; then
      echo "FAIL: $name: no line with: $text"; printf '%s\n' "$out" | sed 's/^/    /'
      failed=$((failed + 1)); return
    fi
  done
  passed=$((passed + 1))
}
reject() {   # reject NAME TEXT: the text is in no line of the output
  if grep -qF -- "$2" <<<"$out"; then
    echo "FAIL: $1: a line with: $2"; printf '%s\n' "$out" | sed 's/^/    /'
    failed=$((failed + 1)); return
  fi
  passed=$((passed + 1))
}

# A function of 5 lines in host/sdl, one of 3 in machine/.
new="$scratch/new"
put "$new/machine/clock.cpp" 'int tick() {' '  return 1;' '}'
put "$new/machine/clock.h" '#pragma once'
put "$new/host/sdl/window.cpp" 'void open_window() {' '  int a = 0;' '  a++;' '  (void)a;' '}'
put "$new/host/offline/export.h" '#pragma once' 'void export_video();'
put "$new/host/start.cpp" '// nothing yet'
put "$new/runtime/frame.cpp" '// nothing yet'
put "$new/build/generated/glyphs.h" 'a' 'b' 'c' 'd' 'e' 'f' 'g'   # generated: not counted
out="$("$metrics" --root "$new" --top 2 2>&1)"
expect "folders" "8 3 host" "4 2 machine" "1 1 runtime" "13 6 all"
expect "subfolders" "subfolders of host/:" "1 1 host (its own files)" "5 1 host/sdl" \
  "2 1 host/offline" "4 2 machine (its own files)"
expect "largest files" "largest source files (lines):
 5 host/sdl/window.cpp
 3 machine/clock.cpp
longest functions"
for tool in ctags pmccabe; do
  out="$("$metrics" --root "$new" --functions-by "$tool" 2>&1)"
  if grep -q 'not installed' <<<"$out"; then
    expect "functions by $tool, absent" "$tool"
  else
    expect "functions by $tool" " 5 host/sdl/window.cpp:1 open_window
 3 machine/clock.cpp:1 tick"
  fi
done

# Subfolders elsewhere: counted in their top folder only.
deep="$scratch/deep"
put "$deep/runtime/music/player.cpp" 'a' 'b'
put "$deep/runtime/music/queue/queue.h" 'a'
put "$deep/runtime/frame.cpp" 'a'
put "$deep/machine/sound/card.cpp" 'a' 'b' 'c'
out="$("$metrics" --root "$deep" 2>&1)"
expect "subfolders of other folders" "4 3 runtime" "subfolders of machine/:" "3 1 machine/sound" "7 4 all"
reject "subfolders of other folders" "subfolders of runtime/"

# No measurer on the path: the sizes are still there, and what to install is said.
bin="$scratch/bin"; mkdir -p "$bin"
for t in bash dirname mktemp find sed sort awk xargs wc tr cat grep rm; do ln -s "$(command -v "$t")" "$bin/$t"; done
out="$(PATH="$bin" bash "$metrics" --root "$new" 2>&1)"
expect "no measurer" "13 6 all" "neither universal-ctags nor pmccabe is installed"

echo "tree_metrics: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
