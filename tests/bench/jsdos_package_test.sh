#!/usr/bin/env bash
# bench/jsdos.sh unpacks and runs js-dos only from a package whose sha512 is the one the tree
# keeps: a package npm gives with other bytes, or one left in the store from before, is removed
# and nothing of it is unpacked or run; without npm's registry the figure is skipped, a failure
# only when need_jsdos=1 asks for it. npm and the tools that would run the figure are stand-ins
# here, which note it when they are run.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=0
check() { if eval "$2"; then echo "ok    $1"; else echo "FAIL  $1"; failed=1; fi; }

mkdir -p "$scratch/tools" "$scratch/page" "$scratch/package/package/dist"
echo '<!doctype html>' >"$scratch/page/index.html"
# A package as npm's would look, which is not the one the tree names.
echo 'window.ranUnchecked = true;' >"$scratch/package/package/dist/js-dos.js"
tar -czf "$scratch/other.tgz" -C "$scratch/package" package
for tool in node nasm zip chromium; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/ran"\nexit 1\n' "$tool" "$scratch" >"$scratch/tools/$tool"
done
# npm: with NPM_GIVES a file, packs it where it is asked to; with NPM_SAYS a code, fails with
# it as npm does (ECONNREFUSED offline, E404 for a version the registry does not have).
cat >"$scratch/tools/npm" <<'NPM'
#!/bin/sh
if [ -z "${NPM_GIVES:-}" ]; then
  echo "npm error code ${NPM_SAYS:-ECONNREFUSED}" >&2
  exit 1
fi
while [ $# -gt 0 ]; do
  [ "$1" = --pack-destination ] && cp "$NPM_GIVES" "$2/js-dos-8.4.1.tgz"
  shift
done
NPM
chmod +x "$scratch/tools/"*

# run CASE [VAR=VALUE...]: bench/jsdos.sh on a store of the case's own, its exit code in
# $scratch/CASE.rc and what it said in $scratch/CASE.log.
run() {
  local name="$1"; shift
  env PATH="$scratch/tools:$PATH" page="$scratch/page" store="$scratch/$name" "$@" \
    "$root/bench/jsdos.sh" >"$scratch/$name.log" 2>&1
  echo $? >"$scratch/$name.rc"
}
said() { grep -q "$2" "$scratch/$1.log"; }
nothing_ran() { [ ! -e "$scratch/ran" ] && [ ! -e "$scratch/$1/page" ]; }

run offline
check "without the registry the figure is skipped, and the bench goes on" \
  '[ "$(cat "$scratch/offline.rc")" = 0 ] && said offline "cannot be reached" && said offline ECONNREFUSED && nothing_ran offline'
run offline_needed need_jsdos=1
check "without the registry, need_jsdos=1 makes it a failure" \
  '[ "$(cat "$scratch/offline_needed.rc")" = 1 ] && said offline_needed "cannot be reached" && nothing_ran offline_needed'

run missing NPM_SAYS=E404
check "a registry that answers without the package fails the figure, with npm's word" \
  '[ "$(cat "$scratch/missing.rc")" = 1 ] && said missing "could not give" && said missing E404 && nothing_ran missing'

run other NPM_GIVES="$scratch/other.tgz"
check "a package with other bytes fails the figure, is removed and is never unpacked" \
  '[ "$(cat "$scratch/other.rc")" = 1 ] && said other "is not the one" && [ ! -e "$scratch/other/js-dos-8.4.1.tgz" ] && nothing_ran other'

# Left from before: a package with other bytes, and a page unpacked from it.
mkdir -p "$scratch/stale/page"
cp "$scratch/other.tgz" "$scratch/stale/js-dos-8.4.1.tgz"
echo 'window.ranUnchecked = true;' >"$scratch/stale/page/js-dos.js"
run stale
check "a package and a page left in the store are not used: checked again, then fetched" \
  '[ "$(cat "$scratch/stale.rc")" = 0 ] && said stale "cannot be reached" && [ ! -e "$scratch/stale/js-dos-8.4.1.tgz" ] && nothing_ran stale'

[ "$failed" = 0 ] || { for f in "$scratch"/*.log; do echo "--- $(basename "$f")"; cat "$f"; done; }
exit "$failed"
