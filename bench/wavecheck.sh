#!/usr/bin/env bash
# Benchmark: the voice check over a 10-minute 16 kHz mono take against reading the same file
# once in the same process (warm cache), the two in turns for BENCH_ROUNDS rounds (41), the one
# that goes first alternating. Prints the ratio of the CPU-time medians (the elapsed times are
# printed too; under load they mostly measure the wait for a core) and the check's memory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/bench/common.sh"
bench_build ysj_wavecheck_bench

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

load_start=$(loadavg)
out=$("$build/bench/ysj_wavecheck_bench" "$file" "${BENCH_ROUNDS:-41}" | grep '=')
echo "$out"
check_s=$(sed -n 's/^check_cpu_seconds=//p' <<<"$out")
read_s=$(sed -n 's/^read_cpu_seconds=//p' <<<"$out")
python3 -c "print('ratio_check_to_read=%.2f by CPU time (goal: at most 1.5)' % ($check_s / max($read_s, 1e-6)))"
echo "machine load (1/5/15 min): ${load_start} at start, $(loadavg) at end"
