#!/usr/bin/env bash
# Benchmark: launch to first frame, logged in, with 100 000 queued files (their rows, and the
# files themselves in their task folders) against the same home with an empty queue (the
# anchor), and beside it the time until the queue is loaded, each the median of
# BENCH_LAUNCHES launches a side (9), the sides in turns. Not a test; run on demand.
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
# The two homes take turns, the one that starts alternating, so that neither side always meets
# the machine busier or its caches warmer than the other.
launches=${BENCH_LAUNCHES:-9}
ff0=() loaded0=() rss0=() peak0=() ffn=() loadedn=() rssn=() peakn=()
launch() { # home -> "first_frame_ms store_loaded_ms first_frame_rss_kb peak_rss_kb" of one launch
  local out
  out=$(YSJ_HOME="$1" "$build/bench/ysj_launch_bench" launch 2>/dev/null)
  echo "$(sed -n 's/^first_frame_ms=//p' <<<"$out") $(sed -n 's/^store_loaded_ms=//p' <<<"$out")" \
    "$(sed -n 's/^first_frame_rss_kb=//p' <<<"$out") $(sed -n 's/^peak_rss_kb=//p' <<<"$out")"
}
empty() { local a b c d; read -r a b c d < <(launch "$work/home0"); ff0+=("$a") loaded0+=("$b") rss0+=("$c") peak0+=("$d"); }
full() { local a b c d; read -r a b c d < <(launch "$work/homen"); ffn+=("$a") loadedn+=("$b") rssn+=("$c") peakn+=("$d"); }
YSJ_HOME="$work/home0" "$build/bench/ysj_launch_bench" prepare 0
YSJ_HOME="$work/homen" "$build/bench/ysj_launch_bench" prepare "$rows"
load_start=$(loadavg)
for i in $(seq 1 "$launches"); do
  if (( i % 2 )); then
    empty; full
  else
    full; empty
  fi
done
read -r ffm0 loadedm0 rssm0 peakm0 <<<"$(median "${ff0[@]}") $(median "${loaded0[@]}") $(median "${rss0[@]}") $(median "${peak0[@]}")"
read -r ffmn loadedmn rssmn peakmn <<<"$(median "${ffn[@]}") $(median "${loadedn[@]}") $(median "${rssn[@]}") $(median "${peakn[@]}")"
echo "medians of ${launches} launches a side, the sides in turns (lowest-highest); machine load (1/5/15 min)" \
  "${load_start} at start, $(loadavg) at end"
echo "launch to first frame, logged in: ${rows} queued files ${ffmn} ms ($(spread "${ffn[@]}")), empty queue" \
  "${ffm0} ms ($(spread "${ff0[@]}")), ratio $(echo "scale=2; $ffmn / $ffm0" | bc) (goal <= 1.5)"
echo "launch to the queue loaded: ${rows} queued files ${loadedmn} ms ($(spread "${loadedn[@]}")), empty queue" \
  "${loadedm0} ms ($(spread "${loaded0[@]}"))"
echo "memory at first frame: ${rssmn} kB against ${rssm0} kB, ratio $(echo "scale=2; $rssmn / $rssm0" | bc)"
echo "peak memory with the store loaded: ${peakmn} kB against ${peakm0} kB," \
  "ratio $(echo "scale=2; $peakmn / $peakm0" | bc) (goal <= 2)"
