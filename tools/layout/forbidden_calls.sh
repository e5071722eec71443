#!/usr/bin/env bash
# The system calls the portable code makes, read from what its objects really link to: the
# undefined symbols (nm) of the machine's, the runtime's and the chapters' libraries. The period
# PC and the scenes reach the operating system through os/ only; each call that goes round it
# is printed as
#   OBJECT: SYMBOL -> what to use instead
# Exit 0 when there is none, 1 when there is one, 2 on a usage error.
#
#   tools/layout/forbidden_calls.sh [--nm NM] LIBRARY_OR_OBJECT...
#
# Needs bash, awk and nm (binutils).
set -euo pipefail

# ---- The refused symbols: a pattern matched against the whole demangled name, and what
# ---- stands in its place. Change the table here, nowhere else.
# Patterns are awk extended regular expressions; a plain C name matches itself only.
REFUSED='
fopen|fopen64|freopen|freopen64|fdopen|_wfopen       os::open_file, os::open_regular_file_for_reading (os/files.h)
open|open64|openat|openat64|creat|creat64|_wopen     os::open_new_file, os::open_regular_file_for_reading (os/files.h)
read|write|close|pwrite|pread|_read|_write|_close    os::write_all, os::close_file (os/files.h); a FILE* from os::open_file
unlink|unlinkat|remove|_wunlink|rmdir                os::remove_file (os/files.h)
rename|renameat|renameat2|MoveFileExW                os::replace_file (os/files.h)
stat|lstat|fstat|fstatat|stat64|lstat64|fstat64|__xstat|__lxstat|__fxstat|__xstat64|__lxstat64|__fxstat64|statx    os::file_kind, os::file_id_of, os::regular_file_id, os::own_regular_file_id (os/files.h)
access|faccessat|mkdir|opendir|readdir|readdir64|closedir|chdir|getcwd|link|linkat|symlink|readlink|realpath|truncate|ftruncate|mkstemp|mkstemp64|tmpfile|tmpfile64|tmpnam     a function of os/files.h (add one there)
getenv|secure_getenv|setenv|putenv|unsetenv|environ    a value passed in from the host (os/this_process.h has the process)
exit|_exit|_Exit|quick_exit|abort|atexit              a return to the host with the run'\''s code (machine/stop.h)
system|popen|pclose|fork|vfork|posix_spawn|posix_spawnp|execv|execve|execvp|execl|execlp|execle|waitpid|wait|kill|pipe|pipe2|dup|dup2    os/child_process.h, from the host
signal|sigaction|raise|sigprocmask|pthread_sigmask     os/stop_signals.h, from the host
getpid|isatty|sysconf                                 os/this_process.h, from the host
std::filesystem::.*                                   os/files.h (the machine names files by their UTF-8 name)
.*std::basic_(i|o)?fstream<.*|.*std::basic_filebuf<.*   os::open_file and a FILE* (os/files.h)
'
# ---- end of the table ----

usage() {
  cat <<'USAGE'
usage: tools/layout/forbidden_calls.sh [--nm NM] LIBRARY_OR_OBJECT...
  --nm NM     the nm to read the objects with (default: nm)
  -h, --help  this text
exit: 0 no refused call, 1 refused calls (listed), 2 usage error
USAGE
}

nm_tool=nm
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --nm) [ $# -ge 2 ] || { echo "forbidden_calls: --nm needs a program" >&2; exit 2; }; nm_tool="$2"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "forbidden_calls: unknown option: $1" >&2; usage >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
[ ${#files[@]} -gt 0 ] || { usage >&2; exit 2; }
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "forbidden_calls: no such file: $f" >&2; exit 2; }
done

# nm prints "ARCHIVE:" or "OBJECT:" above each object's symbols (archives always; a lone
# object only among several files, so each is read on its own), then "  U name".
listing="$(for f in "${files[@]}"; do
  echo "FILE $f"
  "$nm_tool" -C --undefined-only "$f" || echo "NMFAILED $f"
done)"

{
  printf '%s\n' "$REFUSED" | awk 'NF { print "T", $0 }'
  printf '%s\n' "$listing"
} | LC_ALL=C awk '
$1 == "T" {
  # "T PATTERN   INSTEAD": the pattern is the first word, the rest what to use
  pattern = $2; instead = $0; sub(/^T +[^ ]+ +/, "", instead)
  npat++; pat[npat] = "^(" pattern ")$"; use[npat] = instead
  next
}
$1 == "FILE" { file = $2; object = file; nobjects_in_file = 0; next }
$1 == "NMFAILED" { printf "forbidden_calls: nm could not read %s\n", $2 > "/dev/stderr"; failed_nm = 1; next }
/^$/ { next }
/:$/ { member = $0; sub(/:$/, "", member); object = (member == file ? file : file "(" member ")"); next }
{
  line = $0
  sub(/^ *U +/, "", line)
  if (line == $0) next
  # glibc versions ("fopen@GLIBC_2.2.5") and the like are not part of the name
  name = line; sub(/@.*$/, "", name)
  nsymbols++
  for (i = 1; i <= npat; i++)
    if (name ~ pat[i]) { bad[++nbad] = object ": " name " -> " use[i]; break }
}
END {
  if (failed_nm) exit 2
  printf "symbols read: %d\n", nsymbols
  printf "refused calls: %d\n", nbad
  for (i = 1; i <= nbad; i++) printf "  %s\n", bad[i]
  printf "result: %s\n", nbad ? "FAILED" : "OK"
  exit nbad ? 1 : 0
}'
