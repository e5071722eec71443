# Sourced by the Wine tests: a scratch folder ($scratch) with a Wine of its own in it, made
# ready here and gone with the folder when the test ends, so that nothing of the user's Wine
# is read or changed. KEEP=1 leaves both, for a look after a failure.
scratch="$(mktemp -d)"
trap 'wineserver -k 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT
# A command that fails and ends the test says which it was, and where.
trap 'echo "$(basename "$0"): line $LINENO: \"$BASH_COMMAND\" failed with $?" >&2' ERR
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all
wineboot -i >"$scratch/wineboot.log" 2>&1 || { echo "wine: wineboot -i failed: $(tail -n 5 "$scratch/wineboot.log")"; exit 1; }
