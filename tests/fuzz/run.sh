#!/usr/bin/env bash
# One libFuzzer harness for SECONDS, seeded from the data set, its corpus kept from run to run
# in FUZZ_BUILD/corpus/HARNESS: prints the runs it made and the coverage it reached, and fails
# when it finds a fault, whose input goes to FUZZ_BUILD/findings and whose log stays in
# FUZZ_BUILD/fuzz_HARNESS.log.
#   tests/fuzz/run.sh HARNESS SECONDS FUZZ_BUILD DATA
set -euo pipefail
usage="usage: tests/fuzz/run.sh HARNESS SECONDS FUZZ_BUILD DATA"
h="${1:?$usage}" seconds="${2:?$usage}" out="${3:?$usage}" data="${4:?$usage}"
case "$h" in
  rlp) seeds=("$data"/*.rlp) ;;
  font) seeds=("$data"/*.fnt) ;;
  screens) seeds=("$data"/*.pic "$data"/*.txp) ;;
  module) seeds=("$data"/*.mod) ;;
  *) echo "tests/fuzz/run.sh: no seeds for the harness $h" >&2; exit 2 ;;
esac
mkdir -p "$out/findings" "$out/corpus/$h"
cp -n "${seeds[@]}" "$out/corpus/$h/"
log="$out/fuzz_$h.log"
if ! "$out/bin/fuzz_$h" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$out/findings/$h-" "$out/corpus/$h" >"$log" 2>&1; then
  tail -n 30 "$log"
  echo "$h: a fault was found, see $log and $out/findings"
  exit 1
fi
printf '%-8s %s runs, %s\n' "$h" \
  "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")" \
  "$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)"
