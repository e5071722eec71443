#!/usr/bin/env bash
# The include graph of the project's own sources, and the layering it must keep.
#
# A room is a file pair: a path without its extension (machine/kit.h and machine/kit.cpp are
# the room machine/kit). A room points at another when one of its files includes one of the
# other's with #include "...". Only includes that name a file of the tree count: <...>
# headers and generated files are not rooms. Prints the counts, every circle among rooms, the
# graph between folders, and each include that breaks the layering, as
#   FILE: includes X (rule)
# Exit 0 when every rule holds, 1 when one does not, 2 on a usage error.
#
#   tools/layout/include_graph.sh [--root DIR] [--graph] [--allow-missing] [--with-tests]
#
# Needs bash, coreutils, find, sort and awk (mawk or gawk) only.
set -euo pipefail

# ---- The folders and what each may include: change names here, nowhere else. ----
#
# path              role
# A file belongs to the longest path that is its own path or a folder above it, so an entry
# may name a subfolder or a single room of a folder listed above it. The role "start" marks
# the one header a program's main may include to put itself on a host.
AREAS='
os                 os
machine            machine
host               host
host/start         start
runtime            runtime
chapter1           chapter
chapter2           chapter
chapter3           chapter
player             player
tools              tools
tests              free
bench              free
'
# The folders read; tests and bench are read with --with-tests only.
CHECKED='machine host runtime chapter1 chapter2 chapter3 player tools os'
WITH_TESTS='tests bench'

# role  roles it may include ("self": its own folder only, as a chapter its own). A role with
# no line here, as tools and free, may include anything; a circle is refused everywhere. A
# folder the table does not name may be included by no role with a line.
# "chapter:main" is a chapter's main.cpp, "start" counts as host for anyone who may use host.
RULES='
os            os
machine       os machine
runtime       machine runtime
chapter       machine runtime self
chapter:main  machine runtime self start
player        runtime chapter player start
host          os machine runtime host start
start         os machine runtime host start
'
# What each rule says, as printed after a violation.
RULE_TEXT='
os            os/ is the bottom layer: it includes nothing of the tree but os/
machine       machine/ includes nothing of host/, runtime/, chapters, player/, tools/
runtime       runtime/ includes only machine/ and runtime/
chapter       a chapter includes only machine/, runtime/ and its own folder
chapter:main  a chapter main includes only machine/, runtime/, its own folder and the start header
player        player/ includes only chapters, runtime/ and the start header
host          host/ includes only os/, machine/, runtime/ and host/
start         host/ includes only os/, machine/, runtime/ and host/
'
# ---- end of the tables ----

usage() {
  cat <<'USAGE'
usage: tools/layout/include_graph.sh [options]
  --root DIR          the tree to read (default: the repository holding this script)
  --graph             also print every room edge and the includes that name no project file
  --allow-missing     skip folders of the table that do not exist (yet)
  --with-tests        read tests/ and bench/ too
  -h, --help          this text
exit: 0 all rules hold, 1 a rule fails (listed), 2 usage error
USAGE
}

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$script_dir/../.." && pwd)"
show_graph=0
allow_missing=0
with_tests=0

while [ $# -gt 0 ]; do
  case "$1" in
    --root)
      [ $# -ge 2 ] || { echo "include_graph: --root needs a folder" >&2; usage >&2; exit 2; }
      root="$2"; shift 2 ;;
    --root=*) root="${1#--root=}"; shift ;;
    --graph) show_graph=1; shift ;;
    --allow-missing) allow_missing=1; shift ;;
    --with-tests) with_tests=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "include_graph: unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done

[ -d "$root" ] || { echo "include_graph: no such folder: $root" >&2; exit 2; }
root="$(cd "$root" && pwd)"

# Each entry with a third word "dir" when it is a folder of this tree: the folder-level graph
# groups rooms by folder, so an entry naming a single room stays in its folder there.
areas="$(printf '%s\n' "$AREAS" | while read -r path role; do
  [ -n "$path" ] || continue
  if [ -d "$root/$path" ]; then echo "$path $role dir"; else echo "$path $role -"; fi
done)"

# The folders to read must be there, unless --allow-missing; tests and bench may be missing.
read_dirs=()
skipped=()
for d in $CHECKED; do
  if [ -d "$root/$d" ]; then
    read_dirs+=("$d")
  elif [ "$allow_missing" -eq 1 ]; then
    skipped+=("$d")
  else
    echo "include_graph: no folder $d in $root (--allow-missing skips it)" >&2
    exit 2
  fi
done
if [ "$with_tests" -eq 1 ]; then
  for d in $WITH_TESTS; do
    if [ -d "$root/$d" ]; then read_dirs+=("$d"); else skipped+=("$d"); fi
  done
fi
[ ${#read_dirs[@]} -gt 0 ] || { echo "include_graph: none of the folders exists in $root" >&2; exit 2; }
sources() {   # sources DIR...: the C++ sources under them, relative to the root, sorted
  (cd "$root" && find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) \
     -print) | LC_ALL=C sort
}
# Every source of the tree is a project file, in a folder of the table or not, so that an include
# of a folder the table leaves out is seen and judged. Build folders and hidden ones
# hold no sources of the project: generated headers are not rooms.
known_sources() {
  (cd "$root" && find . \( -path "./.*" -o -path "./build*" \) -prune -o -type f \
     \( -name "*.h" -o -name "*.hpp" -o -name "*.cpp" -o -name "*.cc" \) -print) | sed "s|^\./||" | LC_ALL=C sort
}

{
  printf '%s\n' "$areas" | sed 's/^/A /'
  printf '%s\n' "$RULES" | awk 'NF { print "R", $0 }'
  printf '%s\n' "$RULE_TEXT" | awk 'NF { r = $1; $1 = ""; sub(/^ /, ""); print "T", r, $0 }'
  known_sources | sed 's/^/K /'
  sources "${read_dirs[@]}" | sed 's/^/C /'
} | LC_ALL=C awk -v root="$root" -v show_graph="$show_graph" \
      -v read_list="${read_dirs[*]}" -v skipped_list="${skipped[*]:-}" '
# ---- small helpers ----
function stem(p) { sub(/\.[^.\/]*$/, "", p); return p }
function dirname(p) { if (p !~ /\//) return ""; sub(/\/[^\/]*$/, "", p); return p }
# a/b/../c -> a/c; "" when the path climbs out of the root
function normal(p,   n, piece, i, out, k) {
  n = split(p, piece, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (piece[i] == "" || piece[i] == ".") continue
    if (piece[i] == "..") { if (k == 0) return ""; k--; continue }
    out[++k] = piece[i]
  }
  p = ""
  for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
  return p
}
# The file an include names, as the compiler finds it: beside the including file first, then
# from the root (the build adds the root to the include path). "" when it is no project file.
function resolve(file, name,   d, p) {
  d = dirname(file)
  if (d != "") { p = normal(d "/" name); if (p in known) return p }
  p = normal(name)
  if (p in known) return p
  return ""
}
# The table entry a room belongs to: the longest one that is the room or a folder above it,
# else its top folder.
function area_of(room,   a, best) {
  if (room in area_cache) return area_cache[room]
  best = ""
  for (a in area_role)
    if ((room == a || index(room, a "/") == 1) && length(a) > length(best)) best = a
  # a folder the table does not name is an area of its own, which no rule lets anyone include
  if (best == "") { best = room; sub(/\/.*/, "", best); if (!(best in area_role)) area_role[best] = "outside" }
  area_cache[room] = best
  return best
}
# The folder a room is shown in between folders: the longest entry of the table that is a folder
# above it, else its top folder.
function folder_of(room,   a, best) {
  if (room in folder_cache) return folder_cache[room]
  best = ""
  for (a in dir_area)
    if (index(room, a "/") == 1 && length(a) > length(best)) best = a
  if (best == "") { best = room; sub(/\/.*/, "", best) }
  folder_cache[room] = best
  return best
}
function sort_array(arr, n,   i, j, t) {   # insertion sort of arr[1..n]; n is a few hundred
  for (i = 2; i <= n; i++) {
    t = arr[i]
    for (j = i - 1; j >= 1 && arr[j] > t; j--) arr[j + 1] = arr[j]
    arr[j + 1] = t
  }
}
# Strongly connected components (Tarjan) of the graph nodes[1..nn], succ[v, 1..nsucc[v]].
# Writes comp[v] (a number) and ncomp; components are numbered in the order they close.
function components(nodes, nn, succ, nsucc, comp,   i) {
  split("", t_index); split("", t_low); split("", t_on); t_count = 0; t_sp = 0; ncomp = 0
  for (i = 1; i <= nn; i++) if (!(nodes[i] in t_index)) strong(nodes[i], succ, nsucc, comp)
}
function strong(v, succ, nsucc, comp,   i, w) {
  t_index[v] = t_low[v] = ++t_count
  t_stack[++t_sp] = v; t_on[v] = 1
  for (i = 1; i <= nsucc[v]; i++) {
    w = succ[v, i]
    if (!(w in t_index)) {
      strong(w, succ, nsucc, comp)
      if (t_low[w] < t_low[v]) t_low[v] = t_low[w]
    } else if (t_on[w] && t_index[w] < t_low[v]) t_low[v] = t_index[w]
  }
  if (t_low[v] == t_index[v]) {
    ncomp++
    do { w = t_stack[t_sp--]; t_on[w] = 0; comp[w] = ncomp } while (w != v)
  }
}
# The shortest path from s to t that stays inside their component, as "s -> ... -> t"; with
# t == s it is a circle back to s. "" when there is none.
function path_within(s, t, succ, nsucc, comp,   q, head, tail, u, w, i, from, seen, path) {
  head = 1; tail = 0; q[++tail] = s; split("", seen)
  while (head <= tail) {
    u = q[head++]
    for (i = 1; i <= nsucc[u]; i++) {
      w = succ[u, i]
      if (comp[w] != comp[s]) continue
      if (w == t) {
        path = t
        while (u != s) { path = u " -> " path; u = from[u] }
        return s " -> " path
      }
      if (!(w in seen)) { seen[w] = 1; from[w] = u; q[++tail] = w }
    }
  }
  return ""
}
# A circle written from its smallest node, so that one circle found from two of its nodes
# reads the same.
function canonical(circle,   n, p, i, k, best, out) {
  n = split(circle, p, " -> ") - 1   # the last node repeats the first
  best = 1
  for (i = 2; i <= n; i++) if (p[i] < p[best]) best = i
  out = p[best]
  for (k = 1; k <= n; k++) out = out " -> " p[(best - 1 + k) % n + 1]
  return out
}
# Prints every component of more than one node, each with its members and the shortest
# circle through each member (the same circle once); fills comp[] and returns how many
# components there are.
function report_circles(label, nodes, nn, succ, nsucc, comp,   members, size, c, i, j, k, order, list, m, first, circ, seen, found, nfound) {
  components(nodes, nn, succ, nsucc, comp)
  for (i = 1; i <= nn; i++) { c = comp[nodes[i]]; size[c]++; members[c, size[c]] = nodes[i] }
  # components by their smallest node, each listed in order, so the output is stable
  k = 0
  for (c = 1; c <= ncomp; c++) if (size[c] > 1) {
    m = size[c]
    split("", list); for (i = 1; i <= m; i++) list[i] = members[c, i]
    sort_array(list, m)
    first = list[1]; for (i = 2; i <= m; i++) first = first " " list[i]
    order[++k] = first
  }
  sort_array(order, k)
  printf "%s: %d\n", label, k
  for (i = 1; i <= k; i++) {
    m = split(order[i], list, " ")
    printf "  circle %d (%d): %s\n", i, m, order[i]
    split("", seen); split("", found); nfound = 0
    for (j = 1; j <= m; j++) {
      circ = canonical(path_within(list[j], list[j], succ, nsucc, comp))
      if (!(circ in seen)) { seen[circ] = 1; found[++nfound] = circ }
    }
    sort_array(found, nfound)
    for (j = 1; j <= nfound; j++) printf "    %s\n", found[j]
  }
  return k
}

# ---- input ----
$1 == "A" { area_role[$2] = $3; if ($4 == "dir") dir_area[$2] = 1; next }
$1 == "R" { r = $2; $1 = $2 = ""; allowed[r] = " " $0 " "; next }
$1 == "T" { r = $2; $1 = $2 = ""; sub(/^ +/, ""); rule_text[r] = $0; next }
$1 == "K" { known[$2] = 1; next }
$1 == "C" { checked[++nchecked] = $2; next }

END {
  # the includes of every checked file
  for (f = 1; f <= nchecked; f++) {
    file = checked[f]; from = stem(file)
    if (!(from in is_room)) { is_room[from] = 1; rooms[++nrooms] = from }
    path = root "/" file
    while ((getline line < path) > 0) {
      if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
      name = line; sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", name); sub(/".*/, "", name)
      target = resolve(file, name)
      if (target == "") { if (!((file, name) in unresolved)) { unresolved[file, name] = 1; unres[++nunres] = file ": " name } ; continue }
      if ((file, target) in seen_include) continue
      seen_include[file, target] = 1
      incl_file[++nincl] = file; incl_target[nincl] = target
      to = stem(target)
      if (!(to in is_room)) { is_room[to] = 1; rooms[++nrooms] = to }
      if (to == from) continue
      if (!((from, to) in has_edge)) {
        has_edge[from, to] = 1; nedges++
        edge_list[nedges] = from " -> " to
      }
    }
    close(path)
  }
  sort_array(rooms, nrooms)
  sort_array(edge_list, nedges)
  for (i = 1; i <= nedges; i++) {
    split(edge_list[i], e, " -> ")
    succ[e[1], ++nsucc[e[1]]] = e[2]
  }

  printf "Include graph of %s\n", root
  printf "folders read: %s\n", read_list
  if (skipped_list != "") printf "folders skipped (missing): %s\n", skipped_list
  printf "rooms: %d\nedges: %d\n", nrooms, nedges
  report_circles("circles among rooms", rooms, nrooms, succ, nsucc, room_comp)

  # the graph between folders: each room edge counted once between its two folders
  for (i = 1; i <= nedges; i++) {
    split(edge_list[i], e, " -> ")
    a = folder_of(e[1]); b = folder_of(e[2])
    if (a == b) continue
    if (!((a, b) in fcount)) {
      fedge[++nfedges] = a " -> " b
      if (!(a in is_folder)) { is_folder[a] = 1; folders[++nfolders] = a }
      if (!(b in is_folder)) { is_folder[b] = 1; folders[++nfolders] = b }
    }
    fcount[a, b]++
  }
  sort_array(fedge, nfedges)
  sort_array(folders, nfolders)
  printf "folder-level graph (room edges between folders): %d arrows\n", nfedges
  for (i = 1; i <= nfedges; i++) {
    split(fedge[i], e, " -> ")
    printf "  %-36s %4d\n", fedge[i], fcount[e[1], e[2]]
    fsucc[e[1], ++nfsucc[e[1]]] = e[2]
  }
  report_circles("circles among folders", folders, nfolders, fsucc, nfsucc, folder_comp)

  if (show_graph) {
    printf "room edges:\n"
    for (i = 1; i <= nedges; i++) printf "  %s\n", edge_list[i]
    printf "includes of no project file (system or generated): %d\n", nunres
    sort_array(unres, nunres)
    for (i = 1; i <= nunres; i++) printf "  %s\n", unres[i]
  }

  # the rules, one line per offending include
  nbad = 0
  for (i = 1; i <= nincl; i++) {
    file = incl_file[i]; target = incl_target[i]
    from = stem(file); to = stem(target)
    if (from == to) continue
    fa = area_of(from); ta = area_of(to)
    role = area_role[fa]; trole = area_role[ta]
    if (role == "chapter" && file == fa "/main.cpp") role = "chapter:main"
    if (role in allowed) {
      ok = index(allowed[role], " " trole " ") > 0
      if (!ok && trole == "chapter" && ta == fa && index(allowed[role], " self ")) ok = 1
      if (!ok) bad[++nbad] = file ": includes " target " (" rule_text[role] ")"
    }
    # an edge between two rooms of one component lies on a circle: show the shortest one
    if (room_comp[from] == room_comp[to])
      bad[++nbad] = file ": includes " target " (no circle among rooms: " from " -> " path_within(to, from, succ, nsucc, room_comp) ")"
  }
  sort_array(bad, nbad)
  printf "violations: %d\n", nbad
  for (i = 1; i <= nbad; i++) printf "  %s\n", bad[i]
  printf "result: %s\n", nbad ? "FAILED" : "OK"
  exit nbad ? 1 : 0
}
'
