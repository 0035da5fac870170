#!/usr/bin/env bash
# Benchmark: a 256 MiB file to the storage emulator through the client, and through curl
# sending the same 4 MiB blocks one after another. Prints the throughput ratio and the
# client's peak memory. Not a test; run on demand.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
build="$here/build-bench"
trap '"$here/scripts/peers.sh" stop "$work" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DYSJ_BUILD_BENCH=ON >/dev/null
ninja -C "$build" -j4 ysj_upload_bench >/dev/null

eval "$("$here/scripts/peers.sh" start-azurite "$work")"
account=devstoreaccount1
key="Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw=="
base=$YSJ_TEST_AZURITE_BLOB
size_mb=${BENCH_SIZE_MB:-256}

file="$work/bench.bin"
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$file"

# Client.
export YSJ_HOME="$work/home" YSJ_STORAGE_BLOB="$base" BENCH_ACCOUNT=$account BENCH_KEY=$key
out=$("$build/bench/ysj_upload_bench" "$file" benchclient 2>/dev/null)
client_s=$(sed -n 's/^client_seconds=//p' <<<"$out")
peak_kb=$(sed -n 's/^peak_rss_kb=//p' <<<"$out")
base_kb=$(sed -n 's/^baseline_rss_kb=//p' <<<"$out")

# curl: the same signed requests, one block after another.
hexkey=$(printf '%s' "$key" | base64 -d | xxd -p -c 256)
sign() { # method length type resource-with-query-lines, canonical headers on stdin-free args
  printf '%b' "$1" | openssl dgst -sha256 -mac HMAC -macopt "hexkey:$hexkey" -binary | base64 -w0
}
put() { # path query-lines query length data-file extra-header
  local path=$1 qlines=$2 query=$3 len=$4 data=$5 extra=${6:-}
  local date; date=$(LC_ALL=C date -u '+%a, %d %b %Y %H:%M:%S GMT')
  local headers="x-ms-date:$date\nx-ms-version:2011-08-18"
  [ -n "$extra" ] && headers="$extra\n$headers"
  local sig; sig=$(sign "PUT\n\n\n$len\n\n\n\n\n\n\n\n\n$headers\n/$account/$account/$path$qlines")
  curl -sf -X PUT "$base$path$query" -H "x-ms-date: $date" -H "x-ms-version: 2011-08-18" \
    ${extra:+-H "${extra/:/: }"} -H "Authorization: SharedKey $account:$sig" -H "Content-Type:" \
    -H "Expect:" --data-binary @"$data" >/dev/null
}
: >"$work/empty"
put benchcurl '\nrestype:container' '?restype=container' 0 "$work/empty" || true
start=$(date +%s.%N)
blocks=$(( (size_mb + 3) / 4 ))
list='<?xml version="1.0" encoding="utf-8"?>\n<BlockList>'
for i in $(seq 0 $((blocks - 1))); do
  id=$(printf 'blockid%032d' "$i" | base64 -w0)
  dd if="$file" of="$work/block" bs=4M skip="$i" count=1 status=none
  put "benchcurl/bench.bin" "\nblockid:$id\ncomp:block" "?comp=block&blockid=$id" \
    "$(stat -c %s "$work/block")" "$work/block" "x-ms-blob-type:BlockBlob"
  list="$list<Latest>$id</Latest>"
done
printf '%b' "$list</BlockList>" >"$work/list"
put "benchcurl/bench.bin" '\ncomp:blocklist' '?comp=blocklist' "$(stat -c %s "$work/list")" "$work/list"
curl_s=$(echo "$(date +%s.%N) - $start" | bc)

echo "file: ${size_mb} MiB in 4 MiB blocks"
echo "client: ${client_s} s, curl: ${curl_s} s"
echo "throughput ratio (client/curl): $(echo "scale=3; $curl_s / $client_s" | bc)"
echo "client peak RSS: ${peak_kb} kB (baseline ${base_kb} kB, above baseline $(( (peak_kb - base_kb) / 1024 )) MiB)"
