#!/usr/bin/env bash
# Benchmark: the length read of picked videos. Files built to attack a reader must each answer
# at once (goal: well under the screen's 5 s limit, in milliseconds) with memory of the order of
# their header. Real files FFmpeg writes (two minutes at 640x360 and 30 frames a second: the
# movie after the media, before it, fragmented with the first fragment in the movie and with an
# empty movie and sound; and the small files of the tests) are read beside FFmpeg's own header
# read in the same process; goal: the reader no slower than FFmpeg opening the file, the screen's
# whole call (the read on a thread of its own) within a few milliseconds. Needs ffmpeg for the
# large files. Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/bench/common.sh"
bench_build ysj_pickedvideo_bench

real=("$here"/tests/fixtures/video/*.mp4 "$here"/tests/fixtures/video/*.mov)
if command -v ffmpeg >/dev/null; then
  ff() { ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=640x360:r=30:d=120 \
    -f lavfi -i sine=f=440:d=120 -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -c:a aac "$@"; }
  ff "$work/large-moov-last.mp4"
  ff -movflags +faststart "$work/large-faststart.mp4"
  ff -movflags frag_keyframe "$work/large-fragmented.mp4"
  ff -movflags frag_keyframe+empty_moov "$work/large-fragmented-empty.mp4"
  real=("$work"/large-*.mp4 "${real[@]}")
else
  echo "no ffmpeg: the large real files are left out"
fi

load_start=$(loadavg)
out=$("$build/bench/ysj_pickedvideo_bench" "$work" "${real[@]}")
echo "$out"
base=$(sed -n 's/^baseline_rss_kb=//p' <<<"$out")
peak=$(sed -n 's/^peak_rss_kb=//p' <<<"$out")
echo "peak memory above the start: $(( (peak - base) / 1024 )) MiB"
echo "machine load (1/5/15 min): ${load_start} at start, $(loadavg) at end"
