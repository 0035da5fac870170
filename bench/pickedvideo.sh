#!/usr/bin/env bash
# Benchmark: the length read of picked videos. Files built to attack a reader must each answer
# at once (goal: well under the screen's 5 s limit, in milliseconds) with memory of the order of
# their header; so must a two-hour fragmented recording (9.4 GB, a fragment a second) read cold,
# which the screen's call reads only as far as its 120 s limit. Real files (two minutes at
# 640x360 and 30 frames a second, when ffmpeg is there to write them: the movie after the media,
# before it, fragmented with the first fragment in the movie and with an empty movie and sound,
# and the fragmented one cut at 90 % as a killed recorder leaves it; and the small files of the
# tests, the 150-second fragmented one also cut likewise) are read beside FFmpeg's own reads in
# the same process: its open alone, which gives no length for a fragmented file (it prints -1),
# and its open with the stream probe the client uses for its own recordings. Goal: the reader no
# slower than FFmpeg opening the file, the screen's whole call (the read on a thread of its own)
# within a few milliseconds. Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/bench/common.sh"
bench_build ysj_pickedvideo_bench

real=("$here"/tests/fixtures/video/*.mp4 "$here"/tests/fixtures/video/*.mov)
# A recording whose recorder was killed: the tests' 150-second fragmented file cut at 90 %.
cut150="$work/fragmented-150s-cut.mp4"
head -c $(($(stat -c %s "$here/tests/fixtures/video/fragmented-150s.mp4") * 9 / 10)) \
  "$here/tests/fixtures/video/fragmented-150s.mp4" >"$cut150"
real+=("$cut150")
if command -v ffmpeg >/dev/null; then
  ff() { ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=640x360:r=30:d=120 \
    -f lavfi -i sine=f=440:d=120 -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -c:a aac "$@"; }
  ff "$work/large-moov-last.mp4"
  ff -movflags +faststart "$work/large-faststart.mp4"
  ff -movflags frag_keyframe "$work/large-fragmented.mp4"
  ff -movflags frag_keyframe+empty_moov "$work/large-fragmented-empty.mp4"
  size=$(stat -c %s "$work/large-fragmented.mp4")
  head -c $((size * 9 / 10)) "$work/large-fragmented.mp4" >"$work/large-fragmented-cut.mp4"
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
