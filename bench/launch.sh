#!/usr/bin/env bash
# Benchmark: launch to first frame, logged in, with 100 000 queued files against the same home
# with an empty queue (the anchor), and beside it the time until the queue is loaded, each the
# median of BENCH_LAUNCHES launches (9). Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=${BENCH_ROWS:-100000}
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QT_MEDIA_BACKEND=gstreamer
# Nothing listens there: the launch's network calls fail at once, as offline.
export YSJ_HOSTS_AUTH=http://127.0.0.1:9/ YSJ_HOSTS_API=http://127.0.0.1:9/ YSJ_HOSTS_WEB=http://127.0.0.1:9/ \
  YSJ_HOSTS_FORM=http://127.0.0.1:9/

. "$here/bench/common.sh"
bench_build ysj_launch_bench

# Launches on a busy machine vary widely: each figure is the median of many, with their spread.
launches=${BENCH_LAUNCHES:-9}
measure() { # queued files -> medians "first_frame_ms loaded_ms first_frame_rss_kb peak_rss_kb" and spreads
  local home="$work/home$1" out ff=() loaded=() rss=() peak=()
  YSJ_HOME="$home" "$build/bench/ysj_launch_bench" prepare "$1"
  for _ in $(seq 1 "$launches"); do
    out=$(YSJ_HOME="$home" "$build/bench/ysj_launch_bench" launch 2>/dev/null)
    ff+=("$(sed -n 's/^first_frame_ms=//p' <<<"$out")")
    loaded+=("$(sed -n 's/^store_loaded_ms=//p' <<<"$out")")
    rss+=("$(sed -n 's/^first_frame_rss_kb=//p' <<<"$out")")
    peak+=("$(sed -n 's/^peak_rss_kb=//p' <<<"$out")")
  done
  echo "$(median "${ff[@]}") $(median "${loaded[@]}") $(median "${rss[@]}") $(median "${peak[@]}")" \
    "$(spread "${ff[@]}") $(spread "${loaded[@]}")"
}
load_start=$(loadavg)
read -r ff0 loaded0 rss0 peak0 ffspread0 loadedspread0 < <(measure 0)
read -r ffn loadedn rssn peakn ffspreadn loadedspreadn < <(measure "$rows")
echo "medians of ${launches} launches (lowest-highest); machine load (1/5/15 min) ${load_start} at start," \
  "$(loadavg) at end"
echo "launch to first frame, logged in: ${rows} queued files ${ffn} ms (${ffspreadn}), empty queue ${ff0} ms" \
  "(${ffspread0}), ratio $(echo "scale=2; $ffn / $ff0" | bc) (goal <= 1.5)"
echo "launch to the queue loaded: ${rows} queued files ${loadedn} ms (${loadedspreadn}), empty queue" \
  "${loaded0} ms (${loadedspread0})"
echo "memory at first frame: ${rssn} kB against ${rss0} kB, ratio $(echo "scale=2; $rssn / $rss0" | bc)"
echo "peak memory with the store loaded: ${peakn} kB against ${peak0} kB," \
  "ratio $(echo "scale=2; $peakn / $peak0" | bc) (goal <= 2)"
