#!/usr/bin/env bash
# Benchmark: a 256 MiB file to the storage emulator through the client, and through a small
# anchor sending the same signed 4 MiB blocks one after another over one keep-alive
# connection. Prints both times, the throughput ratio and the client's peak memory. Not a
# test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap '"$here/scripts/peers.sh" stop "$work" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

. "$here/bench/common.sh"
bench_build ysj_upload_bench ysj_upload_watch_bench

eval "$("$here/scripts/peers.sh" start-azurite "$work")"
account=devstoreaccount1
key="Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw=="
base=$YSJ_TEST_AZURITE_BLOB
size_mb=${BENCH_SIZE_MB:-256}

file="$work/bench.bin"
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$file"

# Client and anchor in turns, BENCH_ROUNDS times (3 by default); the medians go in the ratio,
# as single runs on a shared machine vary more than the difference looked for. A small upload by
# each side first warms the emulator up (its first requests are slow), and the side that starts
# alternates, so neither always meets the emulator fresh or right after the other.
export YSJ_HOME="$work/home" YSJ_STORAGE_BLOB="$base" BENCH_ACCOUNT=$account BENCH_KEY=$key
rounds=${BENCH_ROUNDS:-3}
client_runs=() anchor_runs=() client_cpu=() anchor_cpu=() peak_kb=0 base_kb=0

run_client() {
  local out peak
  out=$("$build/bench/ysj_upload_bench" "$file" benchclient 2>/dev/null)
  client_runs+=("$(sed -n 's/^client_seconds=//p' <<<"$out")")
  client_cpu+=("$(sed -n 's/^client_cpu_seconds=//p' <<<"$out")")
  peak=$(sed -n 's/^peak_rss_kb=//p' <<<"$out")
  if (( peak > peak_kb )); then
    peak_kb=$peak base_kb=$(sed -n 's/^baseline_rss_kb=//p' <<<"$out")
  fi
}
run_anchor() {
  local out
  # The same signed block requests over one keep-alive connection with TCP_NODELAY.
  out=$(python3 "$here/bench/upload_anchor.py" "$base" "$account" "$key" benchanchor "$file")
  anchor_runs+=("$(sed -n 's/^anchor_seconds=//p' <<<"$out")")
  anchor_cpu+=("$(sed -n 's/^anchor_cpu_seconds=//p' <<<"$out")")
}

warm="$work/warm.bin"
head -c $((4 * 1024 * 1024)) /dev/urandom >"$warm"
"$build/bench/ysj_upload_bench" "$warm" benchclient >/dev/null 2>&1
python3 "$here/bench/upload_anchor.py" "$base" "$account" "$key" benchanchor "$warm" >/dev/null

for round in $(seq 1 "$rounds"); do
  if (( round % 2 )); then
    run_client; run_anchor
  else
    run_anchor; run_client
  fi
done
client_s=$(median "${client_runs[@]}")
anchor_s=$(median "${anchor_runs[@]}")

echo "file: ${size_mb} MiB in 4 MiB blocks, ${rounds} rounds; load $(loadavg)"
echo "client: ${client_runs[*]} s; anchor: ${anchor_runs[*]} s"
echo "medians: client ${client_s} s, anchor ${anchor_s} s"
echo "throughput ratio (client/anchor): $(echo "scale=3; $anchor_s / $client_s" | bc) (goal >= 0.9)"
# CPU of the whole process (every thread) per MiB uploaded, medians of the rounds.
echo "CPU per MiB: client $(echo "scale=2; 1000 * $(median "${client_cpu[@]}") / $size_mb" | bc) ms," \
  "anchor $(echo "scale=2; 1000 * $(median "${anchor_cpu[@]}") / $size_mb" | bc) ms"
echo "client peak RSS: ${peak_kb} kB (baseline ${base_kb} kB, above baseline $(( (peak_kb - base_kb) / 1024 )) MiB)"

# What holding a block's answer to its bounds costs: the same signed block PUTs through the
# client's transfer, bounded as the client bounds them and with no bound at all, the two in
# turns BENCH_WATCH_ROUNDS times (15), the side that starts alternating.
watch=$("$build/bench/ysj_upload_watch_bench" "$file" benchwatch "${BENCH_WATCH_ROUNDS:-15}")
echo "answer bounds: bounded $(sed -n 's/^bounded_median_seconds=//p' <<<"$watch") s," \
  "unbounded $(sed -n 's/^unbounded_median_seconds=//p' <<<"$watch") s (medians);" \
  "bounded slower in $(sed -n 's/^bounded_slower=//p' <<<"$watch") rounds, sign test p = $(sed -n 's/^sign_test_p=//p' <<<"$watch")"
