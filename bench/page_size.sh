#!/usr/bin/env bash
# The page's size as a visitor downloads it: each file the page loads to play, gzipped at
# level 9 (as a server that compresses sends it), in MB of 10^6 bytes, and their total.
# The licences and the notices are linked from the page, not loaded by it: not counted.
# usage: bench/page_size.sh [PAGE_DIR]   (default build-web, which ./demo web-build makes)
set -euo pipefail
dir="${1:-build-web}"
parts=(demo.wasm demo.data demo.js index.html favicon.png)
for f in "${parts[@]}"; do
  [ -f "$dir/$f" ] || { echo "bench/page_size.sh: no $dir/$f (./demo web-build makes the page)" >&2; exit 1; }
done
total=0 raw_total=0
printf '%-12s %10s %10s\n' file "as is, MB" "gzip, MB"
for f in "${parts[@]}"; do
  raw=$(stat -c %s "$dir/$f")
  gz=$(gzip -9 -n -c "$dir/$f" | wc -c)
  total=$((total + gz))
  raw_total=$((raw_total + raw))
  awk -v f="$f" -v raw="$raw" -v gz="$gz" 'BEGIN { printf "%-12s %10.3f %10.3f\n", f, raw / 1e6, gz / 1e6 }'
done
awk -v raw="$raw_total" -v gz="$total" 'BEGIN { printf "%-12s %10.3f %10.3f\n", "total", raw / 1e6, gz / 1e6 }'
