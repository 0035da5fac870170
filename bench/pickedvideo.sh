#!/usr/bin/env bash
# Benchmark: the length read of picked videos built to attack a reader, beside a plain small
# movie: each must answer at once (goal: well under the screen's 5 s limit, in milliseconds) and
# with memory of the order of its header. Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/bench/common.sh"
bench_build ysj_pickedvideo_bench

load_start=$(loadavg)
out=$("$build/bench/ysj_pickedvideo_bench" "$work")
echo "$out"
base=$(sed -n 's/^baseline_rss_kb=//p' <<<"$out")
peak=$(sed -n 's/^peak_rss_kb=//p' <<<"$out")
echo "peak memory above the start: $(( (peak - base) / 1024 )) MiB"
echo "machine load (1/5/15 min): ${load_start} at start, $(loadavg) at end"
