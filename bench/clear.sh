#!/usr/bin/env bash
# Benchmark: clearing 100 000 finished files, each with its ".uploaded" file of 4 KiB on the disk
# (BENCH_ROWS, BENCH_FILE_BYTES), while the GUI thread queues a take every millisecond or so into
# the same store (the capture screens queue theirs on a pool thread; here the GUI thread does, so
# its own wait is seen); a thread meanwhile appends a page to a file of its own and syncs it
# every 5 ms: the disk's own syncs. Two clears: "clear all" on the
# uploaded-files screen (files and records) and the settings' 清除已上传文件 (files only).
# Goals: a take waits no longer than the disk's longest sync in the same run; the GUI thread's
# longest turn one frame or two (16-33 ms). Last, the settings' clear with a quit a second into
# it: the time from the quit to the end of main. BENCH_RUNS runs (3) of each, each on a fresh
# home. Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
. "$here/bench/common.sh"
bench_build ysj_clear_bench
rows=${BENCH_ROWS:-100000}
bytes=${BENCH_FILE_BYTES:-4096}
runs=${BENCH_RUNS:-3}
load_start=$(loadavg)
for mode in screen settings; do
  longest=() p99=() median_during=() alone=() clear=() writes=() turn=() disk=() disk_alone=() disk_median=() wait=()
  for _ in $(seq 1 "$runs"); do
    out=$("$build/bench/ysj_clear_bench" "$rows" "$mode" "$bytes" 2>/dev/null)
    get() { sed -n "s/^$1=//p" <<<"$out"; }
    longest+=("$(get write_during_longest_ms)") p99+=("$(get write_during_p99_ms)")
    median_during+=("$(get write_during_median_ms)") alone+=("$(get write_alone_median_ms)")
    clear+=("$(get clear_ms)") writes+=("$(get writes_during)") turn+=("$(get longest_turn_ms)")
    disk+=("$(get disk_sync_during_longest_ms)") disk_alone+=("$(get disk_sync_alone_longest_ms)")
    disk_median+=("$(get disk_sync_during_median_ms)") wait+=("$(get turn_wait_during_longest_ms)")
    echo "  $mode run: take longest $(get write_during_longest_ms) ms, disk's longest sync in the same run" \
      "$(get disk_sync_during_longest_ms) ms"
  done
  echo "$mode: clear of ${rows} files: $(median "${clear[@]}") ms ($(spread "${clear[@]}")), $(median "${writes[@]}") takes meanwhile"
  echo "$mode: a take from the GUI thread during the clear: longest $(median "${longest[@]}") ms ($(spread "${longest[@]}")), 99th" \
    "percentile $(median "${p99[@]}") ms, median $(median "${median_during[@]}") ms; with no clear, median $(median "${alone[@]}") ms;" \
    "of which the wait for the store's turn: longest $(median "${wait[@]}") ms ($(spread "${wait[@]}"))"
  echo "$mode: the disk's own sync meanwhile: longest $(median "${disk[@]}") ms ($(spread "${disk[@]}")), median" \
    "$(median "${disk_median[@]}") ms; before the clear, longest $(median "${disk_alone[@]}") ms"
  echo "$mode: the GUI thread's longest turn: $(median "${turn[@]}") ms ($(spread "${turn[@]}"))"
done
quit=()
for _ in $(seq 1 "$runs"); do
  out=$("$build/bench/ysj_clear_bench" "$rows" quit "$bytes" 2>/dev/null)
  quit+=("$(sed -n 's/^quit_to_end_ms=//p' <<<"$out")")
done
echo "settings' clear, quit a second into it: $(median "${quit[@]}") ms ($(spread "${quit[@]}")) from the quit to the end of main"
echo "machine load (1/5/15 min) ${load_start} at start, $(loadavg) at end"
