#!/usr/bin/env bash
# SHA-256 of one 256 MiB file through the helper's file hash and through sha256sum, in the same run.
# Prints the median time of each and the helper's speed relative to sha256sum (target: >= 0.8).
# Builds the benchmark without sanitizers in build/bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
runs=5

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF \
  -DGLOWMERE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target helper_sha256_bench >/dev/null

file=$(mktemp /tmp/helper_sha256_compare.XXXXXX)
trap 'rm -f "$file"' EXIT
head -c $((256 * 1024 * 1024)) /dev/urandom >"$file"
sha256sum "$file" >/dev/null  # both contenders read from the page cache

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

sha256sum_ms=$(for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  sha256sum "$file" >/dev/null
  echo $(( ($(date +%s%N) - start) / 1000000 ))
done | median)

# The csv row of the median aggregate: name,iterations,real_time,...
helper_ms=$(HELPER_SHA256_BENCH_FILE="$file" "$build/bench/helper_sha256_bench" \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, '/_median"?,/ { printf "%.0f\n", $3 }')

echo "file:             $file (256 MiB)"
echo "sha256sum:        ${sha256sum_ms} ms (median of $runs)"
echo "helper file hash: ${helper_ms} ms (median of $runs)"
awk -v s="$sha256sum_ms" -v h="$helper_ms" 'BEGIN { printf "helper speed / sha256sum speed: %.2fx\n", s / h }'
