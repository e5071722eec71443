#!/usr/bin/env bash
# Size figures of a tree, to compare a layout with another: lines of C++ source per top folder
# (and per subfolder of the machine and host folders), the largest source files and
# the longest functions. Reads any layout: the folders are found, not listed.
#
#   tools/layout/tree_metrics.sh [--root DIR] [--top N] [--functions-by auto|ctags|pmccabe]
#
# Function lengths come from universal-ctags (Debian package universal-ctags: the line where a
# function starts and the one where it ends) or pmccabe (Debian package pmccabe); without
# either the other figures are still printed and the missing tool is named.
set -euo pipefail

# The folders whose subfolders are counted one by one.
SPLIT_FOLDERS='machine host'

usage() {
  cat <<'USAGE'
usage: tools/layout/tree_metrics.sh [options]
  --root DIR             the tree to measure (default: the repository holding this script)
  --top N                how many files and functions to list (default 10)
  --functions-by TOOL    auto (default: universal-ctags, else pmccabe), ctags or pmccabe
  -h, --help             this text
USAGE
}

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$script_dir/../.." && pwd)"
top=10
by=auto
while [ $# -gt 0 ]; do
  case "$1" in
    --root) [ $# -ge 2 ] || { usage >&2; exit 2; }; root="$2"; shift 2 ;;
    --root=*) root="${1#--root=}"; shift ;;
    --top) [ $# -ge 2 ] || { usage >&2; exit 2; }; top="$2"; shift 2 ;;
    --functions-by) [ $# -ge 2 ] || { usage >&2; exit 2; }; by="$2"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "tree_metrics: unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done
case "$top" in ''|*[!0-9]*) echo "tree_metrics: --top wants a number" >&2; exit 2 ;; esac
case "$by" in auto|ctags|pmccabe) ;; *) echo "tree_metrics: --functions-by: auto, ctags or pmccabe" >&2; exit 2 ;; esac
[ -d "$root" ] || { echo "tree_metrics: no such folder: $root" >&2; exit 2; }
root="$(cd "$root" && pwd)"
cd "$root"

# The project's C++ sources: everything but hidden folders and build folders, whose generated
# files are not the project's own.
list="$(mktemp)"
trap 'rm -f "$list"' EXIT
find . \( -path './.*' -o -path './build*' \) -prune -o -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print |
  sed 's|^\./||' | LC_ALL=C sort >"$list"

echo "Tree metrics of $root"
if [ ! -s "$list" ]; then echo "no C++ sources"; exit 0; fi

# lines and files per folder
tr '\n' '\0' <"$list" | xargs -0 wc -l | LC_ALL=C awk -v split_folders=" $SPLIT_FOLDERS " '
  $2 == "total" && NF == 2 { next }
  {
    n = $1; f = $2
    top = f; if (top !~ /\//) top = "(root)"; else sub(/\/.*/, "", top)
    lines[top] += n; files[top]++; total += n; nfiles++
    if (index(split_folders, " " top " ")) {
      rest = substr(f, length(top) + 2)
      sub_ = (rest ~ /\//) ? top "/" substr(rest, 1, index(rest, "/") - 1) : top " (its own files)"
      slines[top, sub_] += n; sfiles[top, sub_]++
      if (!((top, sub_) in seen)) { seen[top, sub_] = 1; subs[top] = subs[top] "\n" sub_ }
    }
  }
  END {
    print "lines of C++ source per top folder:"
    printf "  %7s %6s  %s\n", "lines", "files", "folder"
    cmd = "LC_ALL=C sort -k3"
    for (t in lines) {
      printf "  %7d %6d  %s\n", lines[t], files[t], t | cmd
    }
    close(cmd)
    # in the order of the list above
    nsplit = split(split_folders, order, " ")
    for (k = 1; k <= nsplit; k++) {
      t = order[k]
      if (!(t in subs)) continue
      printf "  subfolders of %s/:\n", t
      n = split(substr(subs[t], 2), s, "\n")
      for (i = 1; i <= n; i++) printf "    %7d %6d  %s\n", slines[t, s[i]], sfiles[t, s[i]], s[i] | cmd
      close(cmd)
    }
    printf "  %7d %6d  %s\n", total, nfiles, "all"
  }'

echo "largest source files (lines):"
tr '\n' '\0' <"$list" | xargs -0 wc -l | awk '!($2 == "total" && NF == 2)' |
  LC_ALL=C sort -k1,1nr -k2,2 | awk -v n="$top" 'NR <= n' | awk '{ printf "  %6d  %s\n", $1, $2 }'

# the longest functions, by the first tool there is
ctags_tool=""
for c in ctags-universal universal-ctags ctags; do
  if command -v "$c" >/dev/null 2>&1 && "$c" --version 2>/dev/null | grep -q 'Universal Ctags'; then
    ctags_tool="$c"; break
  fi
done
pmccabe_tool="$(command -v pmccabe 2>/dev/null || true)"
tool=""
case "$by" in
  auto) if [ -n "$ctags_tool" ]; then tool=ctags; elif [ -n "$pmccabe_tool" ]; then tool=pmccabe; fi ;;
  ctags) [ -n "$ctags_tool" ] && tool=ctags ;;
  pmccabe) [ -n "$pmccabe_tool" ] && tool=pmccabe ;;
esac

case "$tool" in
  ctags)
    echo "longest functions (lines from the opening line to the closing brace, by universal-ctags):"
    # one tag per function definition, with its first line and its last
    tr '\n' '\0' <"$list" | xargs -0 "$ctags_tool" --languages=C++ --map-C++=+.h --kinds-C++=f \
        --fields=+ne -o - 2>/dev/null |
      awk -F'\t' '{
        first = ""; last = ""; scope = ""
        for (i = 4; i <= NF; i++) {
          if ($i ~ /^line:/) first = substr($i, 6)
          else if ($i ~ /^end:/) last = substr($i, 5)
          else if ($i ~ /^(class|struct|namespace|union):/) { scope = $i; sub(/^[a-z]+:/, "", scope) }
        }
        gsub(/__anon[0-9a-f]+/, "(anonymous)", scope)
        if (first != "" && last != "") printf "%d\t%s:%d\t%s%s\n", last - first + 1, $2, first, (scope != "" ? scope "::" : ""), $1
      }' | LC_ALL=C sort -t "$(printf '\t')" -k1,1nr -k2,2 | awk -v n="$top" 'NR <= n' |
      awk -F'\t' '{ printf "  %6d  %s  %s\n", $1, $2, $3 }'
    ;;
  pmccabe)
    echo "longest functions (lines, by pmccabe):"
    # pmccabe: complexity, complexity, statements, first line, lines, file(line): name
    tr '\n' '\0' <"$list" | xargs -0 "$pmccabe_tool" 2>/dev/null |
      awk -F'\t' '{ where = $6; name = where; sub(/\): .*/, "", where); sub(/\(/, ":", where); sub(/^[^)]*\): /, "", name)
                    printf "%d\t%s\t%s\n", $5, where, name }' |
      LC_ALL=C sort -t "$(printf '\t')" -k1,1nr -k2,2 | awk -v n="$top" 'NR <= n' |
      awk -F'\t' '{ printf "  %6d  %s  %s\n", $1, $2, $3 }'
    ;;
  *)
    case "$by" in
      ctags) echo "longest functions: not measured: universal-ctags is not installed (apt-get install universal-ctags)" ;;
      pmccabe) echo "longest functions: not measured: pmccabe is not installed (apt-get install pmccabe)" ;;
      *) echo "longest functions: not measured: neither universal-ctags nor pmccabe is installed (apt-get install universal-ctags, or pmccabe)" ;;
    esac
    ;;
esac
