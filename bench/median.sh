# Sourced by the benchmark scripts. median_seconds CMD...: the median wall time, in seconds,
# of $runs runs of a command (5 unless set). A headless chapter takes a tenth of a second,
# which one run on a shared machine measures no better than to a third.
runs=${runs:-5}
median_seconds() {
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
  done | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e9 }'
}
