#!/usr/bin/env bash
# Benchmark: "clear all" on the uploaded-files screen with 100 000 finished files while the GUI
# thread queues a take every millisecond or so into the same store, as a capture screen does;
# the longest wait of such a write (goal: one frame, 16 ms) against the same writes with no clear.
# BENCH_RUNS runs (3), each on a fresh store. Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
. "$here/bench/common.sh"
bench_build ysj_clear_bench
rows=${BENCH_ROWS:-100000}
runs=${BENCH_RUNS:-3}
load_start=$(loadavg)
longest=() p99=() median_during=() alone=() clear=() writes=()
for _ in $(seq 1 "$runs"); do
  out=$("$build/bench/ysj_clear_bench" "$rows" 2>/dev/null)
  get() { sed -n "s/^$1=//p" <<<"$out"; }
  longest+=("$(get write_during_longest_ms)") p99+=("$(get write_during_p99_ms)")
  median_during+=("$(get write_during_median_ms)") alone+=("$(get write_alone_median_ms)")
  clear+=("$(get clear_ms)") writes+=("$(get writes_during)")
done
echo "${runs} runs; machine load (1/5/15 min) ${load_start} at start, $(loadavg) at end"
echo "clear of ${rows} files: $(median "${clear[@]}") ms ($(spread "${clear[@]}")), $(median "${writes[@]}") writes meanwhile"
echo "a write from the GUI thread during the clear: longest $(median "${longest[@]}") ms ($(spread "${longest[@]}"))" \
  "(goal <= 16 ms), 99th percentile $(median "${p99[@]}") ms, median $(median "${median_during[@]}") ms;" \
  "with no clear, median $(median "${alone[@]}") ms"
