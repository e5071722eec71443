#!/usr/bin/env bash
# Checks the Windows programs started with no console, as a double click starts them
# (tests/windows/double_click.cpp), under Wine and Xvfb: one that fails shows its message in a
# box titled with its name and ends with its code once the box is closed; one that ends well
# shows none. Started from a pipe, what they say still reaches it.
#   tests/windows/wine_no_console.sh WINDOWS_BUILD
# (KEEP=1 leaves its scratch folder, with its Wine prefix, for a look after a failure.)
set -euo pipefail
usage="usage: tests/windows/wine_no_console.sh WINDOWS_BUILD"
windows="$(cd "${1:?$usage}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/windows/wine_prefix.sh
source "$here/wine_prefix.sh"
failed=0
fail() { echo "no console: $*"; failed=1; }
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -municode -mwindows -static -o "$scratch/double_click.exe" "$here/double_click.cpp"

version=$(wine "$windows/bin/chapter1.exe" --version | tr -d '\r')
[[ "$version" =~ ^chapter1\ [0-9] ]] || fail "--version through a pipe said '$version'"
wine "$windows/bin/chapter1.exe" --data 'C:\nowhere' 2>"$scratch/pipe_err" && fail "--data of no folder ended with 0"
grep -q "Directory does not exist" "$scratch/pipe_err" || fail "standard error through a file said: $(cat "$scratch/pipe_err")"
# Its server gone before the session: the box must be made by a Wine that sees the display.
wineserver -w

cat >"$scratch/session.sh" <<SESSION
#!/usr/bin/env bash
# One program started with no console; its box, when one comes, is caught and closed.
#   session.sh OUT ARGUMENTS...
out="\$1"; shift
wine "$scratch/double_click.exe" "\$(winepath -w "$windows/bin/chapter1.exe")" "\$@" >/dev/null 2>&1 &
pid=\$!
box=""
for _ in \$(seq 1 50); do
  box=\$(xdotool search --name '^chapter1\$' 2>/dev/null | head -n1 || true)
  [ -n "\$box" ] && break
  kill -0 "\$pid" 2>/dev/null || break
  sleep 0.2
done
if [ -n "\$box" ]; then
  sleep 0.5
  import -window "\$box" "\$out.png"
  xdotool key --window "\$box" Return
fi
code=0
for _ in \$(seq 1 50); do kill -0 "\$pid" 2>/dev/null || break; sleep 0.1; done
kill "\$pid" 2>/dev/null || true
wait "\$pid" || code=\$?
echo "\${box:+box} \$code" >"\$out"
SESSION
chmod +x "$scratch/session.sh"
xvfb-run -a -n "$((100 + RANDOM % 3000))" -s "-screen 0 800x600x24 -nolisten tcp" sh -c \
  "'$scratch/session.sh' '$scratch/fails' --headless --data 'C:\\nowhere'; '$scratch/session.sh' '$scratch/ends_well' --version" \
  2>"$scratch/x.log" || fail "the X session failed: $(tail -n 5 "$scratch/x.log")"
[ "$(cat "$scratch/fails")" = "box 2" ] || fail "a failure without a console: '$(cat "$scratch/fails")', not a box and code 2"
[ -f "$scratch/fails.png" ] || fail "the failure's box was not caught on screen"
[ "$(cat "$scratch/ends_well")" = " 0" ] || fail "--version without a console: '$(cat "$scratch/ends_well")', not code 0 without a box"
[ "$failed" = 0 ] && echo "no console: a failure's message in a box, then code 2; --version ends with 0 and none; pipes and files still hear them"
[ "$failed" = 0 ]
