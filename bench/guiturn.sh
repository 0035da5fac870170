#!/usr/bin/env bash
# Benchmark: the GUI thread's longest turn, painting a large blended picture every frame, with
# nothing waiting and with BENCH_REQUESTS (40) screen requests waiting for a host that never
# answers (goal: under 50 ms); then the peak memory of a 5600x5600 picture loaded into a task
# row's square through the image cache (goal: no more than a few MB above the memory before).
# Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
. "$here/bench/common.sh"
bench_build ysj_guiturn_bench
echo "machine load (1/5/15 min) at start: $(loadavg)"
out=$("$build/bench/ysj_guiturn_bench" "${BENCH_REQUESTS:-40}" "${BENCH_SECONDS:-10}" \
  "$here/tests/fixtures/image/blue-5600.png" 2>/dev/null)
get() { sed -n "s/^$1=//p" <<<"$out"; }
echo "nothing waiting: $(get frames_idle) frames, longest turn $(get longest_turn_idle_ms) ms," \
  "median $(get median_turn_idle_ms) ms"
echo "$(get requests_waiting) of $(get requests) requests waiting: $(get frames_busy) frames, longest turn" \
  "$(get longest_turn_busy_ms) ms (goal < 50 ms), 99th percentile $(get p99_turn_busy_ms) ms," \
  "median $(get median_turn_busy_ms) ms"
echo "5600x5600 picture shown at $(get picture_shown): memory in use before $(get rss_before_picture_kb) kB, peak" \
  "after $(get peak_rss_after_picture_kb) kB (the whole picture alone is 122 500 kB)"
echo "machine load (1/5/15 min) at end: $(loadavg)"
