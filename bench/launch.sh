#!/usr/bin/env bash
# Benchmark: launch to first frame, logged in, with 100 000 queued files against the same home
# with an empty queue (the anchor), each the median of three launches. Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# BENCH_BUILD_DIR: an existing build configured with -DYSJ_BUILD_BENCH=ON (else a Release one).
build=${BENCH_BUILD_DIR:-$here/build-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=${BENCH_ROWS:-100000}
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QT_MEDIA_BACKEND=gstreamer
# Nothing listens there: the launch's network calls fail at once, as offline.
export YSJ_HOSTS_AUTH=http://127.0.0.1:9/ YSJ_HOSTS_API=http://127.0.0.1:9/ YSJ_HOSTS_WEB=http://127.0.0.1:9/ \
  YSJ_HOSTS_FORM=http://127.0.0.1:9/

[ -n "${BENCH_BUILD_DIR:-}" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DYSJ_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j4 ysj_launch_bench >/dev/null

median() { sort -n | sed -n 2p; }
measure() { # queued files -> "first_frame_ms first_frame_rss_kb peak_rss_kb", medians of three
  local home="$work/home$1" out ff=() rss=() peak=()
  YSJ_HOME="$home" "$build/bench/ysj_launch_bench" prepare "$1"
  for _ in 1 2 3; do
    out=$(YSJ_HOME="$home" "$build/bench/ysj_launch_bench" launch 2>/dev/null)
    ff+=("$(sed -n 's/^first_frame_ms=//p' <<<"$out")")
    rss+=("$(sed -n 's/^first_frame_rss_kb=//p' <<<"$out")")
    peak+=("$(sed -n 's/^peak_rss_kb=//p' <<<"$out")")
  done
  echo "$(printf '%s\n' "${ff[@]}" | median) $(printf '%s\n' "${rss[@]}" | median) $(printf '%s\n' "${peak[@]}" | median)"
}
read -r ff0 rss0 peak0 < <(measure 0)
read -r ffn rssn peakn < <(measure "$rows")
echo "launch to first frame, logged in: ${rows} queued files ${ffn} ms, empty queue ${ff0} ms," \
  "ratio $(echo "scale=2; $ffn / $ff0" | bc) (goal <= 1.5)"
echo "memory at first frame: ${rssn} kB against ${rss0} kB, ratio $(echo "scale=2; $rssn / $rss0" | bc)"
echo "peak memory with the store loaded: ${peakn} kB against ${peak0} kB," \
  "ratio $(echo "scale=2; $peakn / $peak0" | bc) (goal <= 2)"
