#!/usr/bin/env bash
# Benchmark: one reload of the upload-progress screen (list read, laid out, drawn) and one
# progress report, at 1 000, 10 000 and 100 000 queued files, against a plain item model reset
# of the same rows (alone, and shown in a list view laid out and drawn; the ratio is against
# the latter). Beside it one reload of the task hall's list with as many tasks, and one reload
# of the uploaded-files screen with the same files finished. Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# BENCH_BUILD_DIR: an existing build configured with -DYSJ_BUILD_BENCH=ON (else a Release one).
build=${BENCH_BUILD_DIR:-$here/build-bench}
export QT_QPA_PLATFORM=offscreen
[ -n "${BENCH_BUILD_DIR:-}" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DYSJ_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j4 ysj_list_bench >/dev/null
for rows in ${BENCH_ROWS:-1000 10000 100000}; do
  out=$("$build/bench/ysj_list_bench" "$rows" 2>/dev/null)
  get() { sed -n "s/^$1=//p" <<<"$out"; }
  echo "${rows} rows: reload $(get client_reload_ms) ms (goal <= 16 ms at 10000), progress report" \
    "$(get client_progress_ms) ms; plain model reset $(get anchor_reset_ms) ms, shown $(get anchor_view_ms) ms;" \
    "ratio $(get ratio); task hall reload $(get hall_reload_ms) ms, ratio $(get hall_ratio)"
  echo "${rows} rows: uploaded-files reload $(get uploaded_reload_ms) ms (grouped, laid out, drawn; of which the" \
    "store's table read $(get uploaded_read_ms) ms)"
done
