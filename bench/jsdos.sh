#!/usr/bin/env bash
# The page's CPU while it plays chapter one against js-dos's player running bench/retrace.asm,
# each in a headless Chromium that reaches the loopback only, side by side in one run
# (bench/web_against_jsdos.js). js-dos comes from npm at one version, its package checked
# against the sha512 kept in bench/jsdos/ before anything of it is unpacked, and lives in
# build-jsdos/ (not committed); it loads its emulator from our own server.
# Run after ./demo web-build (./demo bench builds the page first):
#   bench/jsdos.sh   (reps=5, seconds=20; page: the built page, build-web by default; store:
#                    where js-dos is kept, build-jsdos by default; conditions="low" by default,
#                    or any of "low loaded two" as bench/loads.sh measures them)
# Without npm's registry the figure is skipped with a message; need_jsdos=1 makes that a
# failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
page="${page:-$root/build-web}"
reps=${reps:-5}
seconds=${seconds:-20}
version=8.4.1
tarball="js-dos-$version.tgz"
store="${store:-$root/build-jsdos}"
conditions=${conditions:-low}
scratch="$(mktemp -d)"
# shellcheck source=bench/busy_load.sh
source "$root/bench/busy_load.sh"
trap 'stop_load; rm -rf "$scratch"' EXIT
for condition in $conditions; do
  case "$condition" in
    low | loaded | two) ;;
    *) echo "jsdos.sh: no condition \"$condition\" (low, loaded, two)" >&2; exit 2 ;;
  esac
done

for tool in node npm nasm zip chromium; do
  command -v "$tool" >/dev/null || { echo "jsdos.sh: $tool is not installed (./demo bench installs it)" >&2; exit 1; }
done
[ -f "$page/index.html" ] || { echo "jsdos.sh: no built page in $page (./demo web-build makes it)" >&2; exit 1; }

# checked: whether the stored package is the one whose sha512 the tree keeps.
checked() { (cd "$store" && sha512sum --check --status "$root/bench/jsdos/$tarball.sha512") 2>/dev/null; }

# What an earlier run unpacked goes first: the page is made again from the package checked now.
rm -rf "$store/page"
mkdir -p "$store"
if ! checked; then
  rm -f "$store/$tarball"
  # npm pack fetches the package's tarball and runs nothing of it.
  if ! npm pack "js-dos@$version" --ignore-scripts --pack-destination "$scratch" --fetch-retries=1 --fetch-timeout=30000 \
      >"$scratch/npm.log" 2>&1; then
    # No way to the registry is the machine's matter; any other refusal is the bench's.
    if grep -qE 'E(CONNREFUSED|CONNRESET|NOTFOUND|AI_AGAIN|TIMEDOUT|NETUNREACH|HOSTUNREACH)|network' "$scratch/npm.log"; then
      echo "jsdos.sh: npm's registry cannot be reached, so js-dos $version cannot be installed; the page-against-js-dos figure is skipped." >&2
      grep -m 3 -iE 'err|fail' "$scratch/npm.log" | sed 's/^/  npm: /' >&2 || true
      [ "${need_jsdos:-0}" = 1 ] && exit 1
      exit 0
    fi
    echo "jsdos.sh: npm could not give js-dos $version:" >&2
    sed 's/^/  npm: /' "$scratch/npm.log" >&2
    exit 1
  fi
  mv "$scratch/$tarball" "$store/$tarball"
  if ! checked; then
    echo "jsdos.sh: the js-dos $version package npm gave is not the one bench/jsdos/$tarball.sha512 names; it is removed, nothing of it was run." >&2
    rm -f "$store/$tarball"
    exit 1
  fi
fi

# The player's page: js-dos's script, its styles and its emulators from the checked package,
# our page around them, and retrace.com in a js-dos bundle with DOSBox's settings as
# bench/whole_machine.sh gives them.
mkdir -p "$store/page" "$scratch/unpacked" "$scratch/bundle/.jsdos"
tar -xzf "$store/$tarball" -C "$scratch/unpacked" --no-same-owner --no-same-permissions \
  package/dist/js-dos.js package/dist/js-dos.css package/dist/emulators
cp -r "$scratch/unpacked/package/dist/." "$store/page/"
cp "$root/bench/jsdos/index.html" "$store/page/index.html"
nasm -f bin -o "$scratch/bundle/RETRACE.COM" "$root/bench/retrace.asm"
cat >"$scratch/bundle/.jsdos/dosbox.conf" <<CONF
[cpu]
core=normal
cycles=fixed 3000
[autoexec]
mount c .
c:
retrace.com
CONF
(cd "$scratch/bundle" && zip -q -r -X "$store/page/retrace.jsdos" .jsdos RETRACE.COM)

for condition in $conditions; do
  prefix=()
  case "$condition" in
    low) echo "== at low load (the machine as it is: load average $(cut -d' ' -f1 /proc/loadavg) on $cores cores)" ;;
    loaded)
      start_load
      echo "== loaded: a busy loop on each of the $cores cores, started by the bench" ;;
    two) prefix=(taskset -c 0,1); echo "== on two cores (every browser under taskset -c 0,1, load average $(cut -d' ' -f1 /proc/loadavg))" ;;
  esac
  "${prefix[@]}" env NODE_PATH=/usr/share/nodejs node "$root/bench/web_against_jsdos.js" "$page" "$store/page" "$seconds" "$reps"
  stop_load
done
