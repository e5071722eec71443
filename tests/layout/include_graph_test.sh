#!/usr/bin/env bash
# Checks tools/layout/include_graph.sh on small trees made here: a clean one that keeps every
# rule, then that tree with one include added per case, which the checker must refuse (or
# accept) with the right line. Exits non-zero when any case does not come out as written.
#   tests/layout/include_graph_test.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
checker="$root/tools/layout/include_graph.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
pass() { passed=$((passed + 1)); }

put() {   # put TREE FILE LINE...: appends the lines to the file, making it and its folder
  local tree="$1" file="$2"; shift 2
  mkdir -p "$(dirname "$tree/$file")"
  printf '%s\n' "$@" >>"$tree/$file"
}

# The clean tree: one room or two per folder, each include allowed, plus includes that name
# no project file (a system header, a generated one) and one found beside its file.
clean="$scratch/clean"
put "$clean" machine/clock.h '#pragma once'
put "$clean" os/files.h '#pragma once'
put "$clean" os/files_posix.cpp '#include "os/files.h"' '#include <unistd.h>'
put "$clean" machine/clock.cpp '#include "machine/clock.h"' '#include <vector>' '#include "glyphs.h"' '#include "os/files.h"'
put "$clean" machine/host.h '#include "clock.h"'
put "$clean" runtime/frame.h '#include "machine/host.h"'
put "$clean" runtime/frame.cpp '#include "runtime/frame.h"' '#include "machine/clock.h"'
put "$clean" host/start.h '#include "machine/host.h"'
put "$clean" host/start.cpp '#include "host/start.h"' '#include "runtime/frame.h"' '#include "host/sdl/window.h"' \
  '#include "os/files.h"'
put "$clean" host/sdl/window.h '#include "machine/clock.h"'
put "$clean" chapter1/scene.h '#include "runtime/frame.h"'
put "$clean" chapter1/scene.cpp '#include "chapter1/scene.h"' '#  include "machine/clock.h"'
put "$clean" chapter1/main.cpp '#include "chapter1/scene.h"' '#include "host/start.h"'
put "$clean" chapter2/main.cpp '#include "runtime/frame.h"' '#include "host/start.h"'
put "$clean" chapter3/main.cpp '#include "runtime/frame.h"'
put "$clean" player/main.cpp '#include "chapter1/scene.h"' '#include "runtime/frame.h"' '#include "host/start.h"'
put "$clean" tools/make/main.cpp '#include "chapter1/scene.h"' '#include "host/sdl/window.h"'
put "$clean" tests/support/fixture.h '#include "runtime/frame.h"'
put "$clean" stray/old.h '#pragma once'   # a folder the table does not name, which nobody may include

run() {   # run TREE ARGS...: sets out and rc
  out="$("$checker" --root "$1" "${@:2}" 2>&1)"
  rc=$?
}
expect() {   # expect NAME WANTED_RC TEXT...: every text is found in a line of out
  local name="$1" want="$2" text; shift 2
  if [ "$rc" -ne "$want" ]; then fail "$name: exit $rc, wanted $want"; printf '%s\n' "$out" | sed 's/^/    /'; return; fi
  # runs of spaces count as one, so that a column's width does not matter
  for text in "$@"; do
    if ! tr -s " " <<<"$out" | grep -qF -- "$(tr -s " " <<<"$text")"; then
      fail "$name: no line with: $text"; printf '%s\n' "$out" | sed 's/^/    /'; return
    fi
  done
  pass
}

run "$clean"
expect "clean tree" 0 "rooms: 13" "edges: 22" "circles among rooms: 0" "violations: 0" "result: OK" \
  "runtime -> machine                        2" "machine -> os 1" "host -> os 1" "chapter1 -> runtime" "host -> machine 2" "chapter1 -> host 1" "player -> host 1"
run "$clean" --graph
expect "every edge with --graph" 0 "  machine/host -> machine/clock" "  chapter1/main -> host/start" \
  "  machine/clock.cpp: glyphs.h"
run "$clean" --with-tests --graph
expect "tests read on request" 0 "folders read: machine host runtime chapter1 chapter2 chapter3 player tools os tests" \
  "  tests/support/fixture -> runtime/frame"

# One include added to the clean tree per case:
#   name | file | the line added | exit | a line the output must hold
cases='
machine includes host         | machine/clock.cpp | #include "host/start.h"      | 1 | machine/clock.cpp: includes host/start.h (machine/
machine includes runtime      | machine/host.h    | #include "runtime/frame.h"   | 1 | machine/host.h: includes runtime/frame.h (machine/
machine includes tools        | machine/clock.cpp | #include "tools/make/main.cpp" | 1 | machine/clock.cpp: includes tools/make/main.cpp (machine/
runtime includes host         | runtime/frame.cpp | #include "host/sdl/window.h" | 1 | runtime/frame.cpp: includes host/sdl/window.h (runtime/
runtime includes a chapter    | runtime/frame.cpp | #include "chapter1/scene.h"  | 1 | runtime/frame.cpp: includes chapter1/scene.h (runtime/
runtime includes a stray one  | runtime/frame.cpp | #include "stray/old.h"       | 1 | runtime/frame.cpp: includes stray/old.h (runtime/
chapter includes chapter      | chapter1/scene.cpp | #include "chapter2/main.cpp" | 1 | chapter1/scene.cpp: includes chapter2/main.cpp (a chapter
scene includes the start      | chapter1/scene.cpp | #include "host/start.h"     | 1 | chapter1/scene.cpp: includes host/start.h (a chapter
main includes the rest of host | chapter2/main.cpp | #include "host/sdl/window.h" | 1 | chapter2/main.cpp: includes host/sdl/window.h (a chapter main
host includes a chapter       | host/start.cpp    | #include "chapter1/scene.h"  | 1 | host/start.cpp: includes chapter1/scene.h (host/
host includes the player      | host/sdl/window.h | #include "player/main.cpp"   | 1 | host/sdl/window.h: includes player/main.cpp (host/
os includes machine           | os/files_posix.cpp | #include "machine/clock.h" | 1 | os/files_posix.cpp: includes machine/clock.h (os/ is the bottom layer
os includes host              | os/files.h        | #include "host/start.h"      | 1 | os/files.h: includes host/start.h (os/ is the bottom layer
runtime includes os           | runtime/frame.cpp | #include "os/files.h"        | 1 | runtime/frame.cpp: includes os/files.h (runtime/
a chapter includes os         | chapter1/scene.cpp | #include "os/files.h"       | 1 | chapter1/scene.cpp: includes os/files.h (a chapter
player includes host          | player/main.cpp   | #include "host/sdl/window.h" | 1 | player/main.cpp: includes host/sdl/window.h (player/
two rooms in a circle         | machine/clock.cpp | #include "machine/host.h"    | 1 | machine/clock.cpp: includes machine/host.h (no circle among rooms: machine/clock -> machine/host -> machine/clock)
a circle through a header     | runtime/frame.h   | #include "runtime/frame.h"   | 0 | circles among rooms: 0
relative include climbs up    | tools/make/main.cpp | #include "../../runtime/frame.h" | 0 | tools/make/main -> runtime/frame
tools include anything        | tools/make/main.cpp | #include "player/main.cpp" | 0 | result: OK
'
while IFS='|' read -r name file line want text; do
  name="$(echo $name)"; [ -n "$name" ] || continue
  file="$(echo $file)"; want="$(echo $want)"
  line="$(sed 's/^ *//; s/ *$//' <<<"$line")"; text="$(sed 's/^ *//; s/ *$//' <<<"$text")"
  tree="$scratch/case"; rm -rf "$tree"; cp -r "$clean" "$tree"
  put "$tree" "$file" "$line"
  run "$tree" --graph
  expect "$name" "$want" "$text"
done <<<"$cases"

# Every circle is listed, not only the first a walk runs into: two apart, and one of three
# rooms whose shortest circles are told one by one.
tree="$scratch/circles"; rm -rf "$tree"; cp -r "$clean" "$tree"
put "$tree" machine/clock.cpp '#include "machine/host.h"'
put "$tree" chapter1/scene.h '#include "chapter1/a.h"'
put "$tree" chapter1/a.h '#include "chapter1/b.h"'
put "$tree" chapter1/b.h '#pragma once'
put "$tree" chapter1/b.cpp '#include "chapter1/scene.h"' '#include "chapter1/a.h"'
run "$tree"
expect "every circle" 1 "circles among rooms: 2" \
  "circle 1 (3): chapter1/a chapter1/b chapter1/scene" \
  "    chapter1/a -> chapter1/b -> chapter1/a" \
  "    chapter1/a -> chapter1/b -> chapter1/scene -> chapter1/a" \
  "circle 2 (2): machine/clock machine/host" \
  "chapter1/b.cpp: includes chapter1/scene.h (no circle among rooms: chapter1/b -> chapter1/scene -> chapter1/a -> chapter1/b)"

# A tree without machine/ and host/ (as one cut down to a few folders): refused unless
# --allow-missing, which reads what is there and still judges an include of a stray folder.
partial="$scratch/partial"
put "$partial" stray/lib.h '#pragma once'
put "$partial" runtime/frame.cpp '#include "stray/lib.h"'
for d in chapter1 chapter2 chapter3 player tools; do put "$partial" $d/main.cpp '#include "runtime/frame.cpp"'; done

# Usage: exit 2, and folders that are not there yet
run "$clean" --no-such-option
expect "unknown option" 2 "unknown option"
run "$scratch/none"
expect "no tree" 2 "no such folder"
run "$clean" --root
expect "--root without a folder" 2 "needs a folder"
run "$partial"
expect "missing folder" 2 "no folder machine"
run "$partial" --allow-missing
expect "missing folders skipped" 1 "folders skipped (missing): machine host" "violations: 1" \
  "runtime/frame.cpp: includes stray/lib.h (runtime/"
run "$clean" --old-layout
expect "the layout before the split is gone" 2 "unknown option: --old-layout"

# Without --root the tree is the one holding the script.
tree="$scratch/own"; rm -rf "$tree"; cp -r "$clean" "$tree"
mkdir -p "$tree/tools/layout" && cp "$checker" "$tree/tools/layout/"
out="$("$tree/tools/layout/include_graph.sh" 2>&1)"; rc=$?
if grep -qxF "Include graph of $tree" <<<"$out"; then
  expect "root from the script" 0 "rooms: 13"
else
  fail "root from the script: the tree read is not $tree"; printf '%s\n' "$out" | sed 's/^/    /'
fi

echo "include_graph: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
