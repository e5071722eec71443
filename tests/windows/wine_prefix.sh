# Sourced by the Wine tests: a scratch folder ($scratch) with a Wine of its own in it, made
# ready here and gone with the folder when the test ends, so that nothing of the user's Wine
# is read or changed. KEEP=1 leaves both, for a look after a failure.
scratch="$(mktemp -d)"
trap 'wineserver -k 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all
wineboot -i >/dev/null 2>&1
