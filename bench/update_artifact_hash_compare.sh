#!/usr/bin/env bash
# Verification of one 1 GiB artifact by the update client (SHA-256 on a worker thread) and
# sha256sum of the same file, in the same run. Prints the median time of each, the client's speed
# relative to sha256sum, and the longest gap of a 16 ms timer on the awaiting thread meanwhile.
# Builds the benchmark without sanitizers in build/bench.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench update_artifact_hash_bench

file=$(mktemp /tmp/update_artifact_hash_compare.XXXXXX)
trap 'rm -f "$file"' EXIT
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$file"
sha256sum "$file" >/dev/null  # both contenders read from the page cache

sha256sum_ms=$(median_command_ms : sha256sum "$file")
csv=$(UPDATE_HASH_BENCH_FILE="$file" "$build/bench/update_artifact_hash_bench" --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
client_ms=$(awk -F, '/_median"?,/ { printf "%.0f\n", $3 }' <<<"$csv")
# The counter is the last column; the max aggregate is the worst gap over all repetitions.
worst_gap_ms=$(awk -F, '/_max"?,/ { printf "%.0f\n", $NF }' <<<"$csv")

echo "file:                   $file (1 GiB)"
echo "sha256sum:              ${sha256sum_ms} ms (median of $runs)"
echo "client verification:    ${client_ms} ms (median of $runs)"
echo "longest 16 ms UI timer gap meanwhile: ${worst_gap_ms} ms (target: < 50)"
awk -v s="$sha256sum_ms" -v c="$client_ms" 'BEGIN { printf "client speed / sha256sum speed: %.2fx\n", s / c }'
