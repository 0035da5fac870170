#!/usr/bin/env bash
# Benchmark: one reload of the upload-progress screen (list read, laid out, drawn) and one
# progress report, at 1 000, 10 000 and 100 000 queued files, against a plain list view with
# uniform row sizes showing the same rows, filled afresh from the records (alone, and laid out
# and drawn; the ratio is against the latter). Beside it one reload of the task hall's list
# with as many tasks, and one reload of the uploaded-files screen with the same files
# finished, and the wait of a take queued from the GUI thread while the store lists them. Not a
# test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
. "$here/bench/common.sh"
bench_build ysj_list_bench
echo "machine load (1/5/15 min) at start: $(loadavg)"
for rows in ${BENCH_ROWS:-1000 10000 100000}; do
  out=$("$build/bench/ysj_list_bench" "$rows" 2>/dev/null)
  get() { sed -n "s/^$1=//p" <<<"$out"; }
  echo "${rows} rows: reload $(get client_reload_ms) ms (goal <= 16 ms at 10000), progress report" \
    "$(get client_progress_ms) ms; plain list filled $(get anchor_reset_ms) ms, shown with uniform rows" \
    "$(get anchor_view_ms) ms;" \
    "ratio $(get ratio); task hall reload $(get hall_reload_ms) ms, ratio $(get hall_ratio)"
  echo "${rows} rows: uploaded-files reload $(get uploaded_reload_ms) ms until the rows are in (read, grouped" \
    "and titled off the GUI thread; the store's table read alone $(get uploaded_read_ms) ms); on the GUI thread" \
    "the call $(get uploaded_call_ms) ms, its longest turn $(get uploaded_longest_turn_ms) ms (goal <= 16 ms)"
  echo "${rows} rows: a take queued from the GUI thread while the store lists them (3 listings," \
    "$(get takes_during_listing) takes) waits $(get take_during_listing_longest_ms) ms at the longest (goal <= 16 ms)," \
    "$(get take_during_listing_p99_ms) ms at the 99th percentile, $(get take_during_listing_median_ms) ms at the" \
    "median; with nothing beside it $(get take_alone_longest_ms) ms at the longest, $(get take_alone_median_ms) ms" \
    "at the median; the disk's own longest sync meanwhile $(get disk_sync_during_listing_longest_ms) ms"
  echo "${rows} rows: of which the wait for the store's turn (the listing's part): $(get turn_wait_during_listing_longest_ms) ms" \
    "at the longest (goal <= 16 ms), $(get turn_wait_during_listing_p99_ms) ms at the 99th percentile"
done
echo "machine load (1/5/15 min) at end: $(loadavg)"
