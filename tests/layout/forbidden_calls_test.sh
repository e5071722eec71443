#!/usr/bin/env bash
# Checks tools/layout/forbidden_calls.sh on objects compiled here: a clean library passes, and
# one call of each kind planted in another is refused with its object and what to use instead.
# Exits non-zero when any case does not come out as written.
#   tests/layout/forbidden_calls_test.sh [C++ COMPILER]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
checker="$root/tools/layout/forbidden_calls.sh"
cxx="${1:-${CXX:-c++}}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

compile() {   # compile NAME SOURCE: NAME.o in the scratch folder
  printf '%s\n' "$2" >"$scratch/$1.cpp"
  "$cxx" -std=c++20 -O1 -c "$scratch/$1.cpp" -o "$scratch/$1.o" || { echo "cannot compile $1"; exit 1; }
}
run() { out="$("$checker" "$@" 2>&1)"; rc=$?; }
expect() {   # expect NAME WANTED_RC TEXT...: every text is found in a line of out
  local name="$1" want="$2" text; shift 2
  if [ "$rc" -ne "$want" ]; then fail "$name: exit $rc, wanted $want"; printf '%s\n' "$out" | sed 's/^/    /'; return; fi
  for text in "$@"; do
    if ! grep -qF -- "$text" <<<"$out"; then fail "$name: no line with: $text"; printf '%s\n' "$out" | sed 's/^/    /'; return; fi
  done
  passed=$((passed + 1))
}

# What the portable code may do: the C library's FILE* calls on a file opened elsewhere,
# strings, arithmetic.
compile clean '#include <cstdio>
#include <string>
std::FILE* opened_by_os(const std::string&);
long size_of(const std::string& name) {
    std::FILE* f = opened_by_os(name);
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}'
compile c_calls '#include <cstdio>
#include <cstdlib>
#include <unistd.h>
std::FILE* open_it(const char* p) { return std::fopen(p, "rb"); }
const char* home() { return std::getenv("HOME"); }
void gone(const char* p) { ::unlink(p); }
[[noreturn]] void leave() { std::exit(3); }'
compile cpp_calls '#include <filesystem>
#include <fstream>
#include <string>
bool there(const std::string& p) { return std::filesystem::exists(p); }
bool readable(const std::string& p) { std::ifstream in(p); return in.good(); }'
ar rcs "$scratch/libplanted.a" "$scratch/clean.o" "$scratch/c_calls.o"

run "$scratch/clean.o"
expect "a clean object" 0 "refused calls: 0" "result: OK"
run "$scratch/c_calls.o"
expect "C library calls" 1 "refused calls: 4" \
  "c_calls.o: fopen -> os::open_file" \
  "c_calls.o: getenv -> a value passed in from the host" \
  "c_calls.o: unlink -> os::remove_file (os/files.h)" \
  "c_calls.o: exit -> a return to the host"
run "$scratch/cpp_calls.o"
expect "C++ library calls" 1 "std::filesystem::" "-> os/files.h" "std::basic_filebuf<char, std::char_traits<char> >::open(char const*, std::_Ios_Openmode)" \
  "-> os::open_file and a FILE*" "result: FAILED"
run "$scratch/libplanted.a"
expect "an archive names the member" 1 "refused calls: 4" "libplanted.a(c_calls.o): fopen"
run "$scratch/clean.o" "$scratch/libplanted.a"
expect "several files" 1 "refused calls: 4"
run "$scratch/none.a"
expect "no such file" 2 "no such file"
run
expect "no file" 2 "usage:"

echo "forbidden_calls: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
