#!/usr/bin/env bash
# Benchmark: the voice check over a 10-minute 16 kHz mono take against reading the same file
# once (cat to /dev/null, warm cache), in one run. Prints the ratio and the check's memory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
build="$here/build-bench"
trap 'rm -rf "$work"' EXIT

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DYSJ_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j4 ysj_wavecheck_bench >/dev/null

file="$work/take.wav"
python3 - "$file" <<'PY'
import math, struct, sys, wave
rate, seconds = 16000, 600
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    chunk = bytearray()
    for i in range(rate * seconds):
        t = i / rate
        loud = 1.0 <= t <= seconds - 1.0
        chunk += struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * t)) if loud else 0)
        if len(chunk) >= 1 << 20:
            w.writeframes(bytes(chunk)); chunk = bytearray()
    w.writeframes(bytes(chunk))
PY

cat "$file" >/dev/null # warm the cache
start=$(date +%s.%N)
cat "$file" >/dev/null
end=$(date +%s.%N)
read_s=$(python3 -c "print(max($end - $start, 1e-6))")

out=$("$build/bench/ysj_wavecheck_bench" "$file")
echo "$out"
check_s=$(sed -n 's/^check_seconds=//p' <<<"$out")
echo "read_seconds=$read_s"
python3 -c "print('ratio_check_to_read=%.2f (goal: at most 1.5)' % ($check_s / $read_s))"
