# Sourced by the benchmarks (after setting $here): builds the named benchmark targets and sets
# $build to their build folder. BENCH_BUILD_DIR: an existing build configured with
# -DYSJ_BUILD_BENCH=ON; else a Release build in build-bench, configured here.
bench_build() {
  build=${BENCH_BUILD_DIR:-$here/build-bench}
  [ -n "${BENCH_BUILD_DIR:-}" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DYSJ_BUILD_BENCH=ON >/dev/null
  ninja -C "$build" -j4 "$@" >/dev/null
}

# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# "lowest-highest" of the numbers given as arguments.
spread() { printf '%s\n' "$@" | sort -g | sed -n '1h;${H;x;s/\n/-/;p}'; }
# The machine's load averages over 1, 5 and 15 minutes, as "a/b/c".
loadavg() { cut -d' ' -f1-3 /proc/loadavg | tr ' ' '/'; }
