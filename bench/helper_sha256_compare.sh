#!/usr/bin/env bash
# SHA-256 of one 256 MiB file through the helper's file hash, `openssl dgst -sha256` and sha256sum,
# in the same run. Prints the median time of each and the helper's speed relative to each peer
# (target: >= 0.9 of openssl dgst).
# Builds the benchmark without sanitizers in build/bench.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench helper_sha256_bench

file=$(mktemp /tmp/helper_sha256_compare.XXXXXX)
trap 'rm -f "$file"' EXIT
head -c $((256 * 1024 * 1024)) /dev/urandom >"$file"
sha256sum "$file" >/dev/null  # every contender reads from the page cache

openssl_ms=$(median_command_ms : openssl dgst -sha256 "$file")
sha256sum_ms=$(median_command_ms : sha256sum "$file")
helper_ms=$(HELPER_SHA256_BENCH_FILE="$file" median_bench_ms helper_sha256_bench)

echo "file:              $file (256 MiB)"
echo "openssl dgst:      ${openssl_ms} ms (median of $runs)"
echo "sha256sum:         ${sha256sum_ms} ms (median of $runs)"
echo "helper file hash:  ${helper_ms} ms (median of $runs)"
awk -v o="$openssl_ms" -v s="$sha256sum_ms" -v h="$helper_ms" 'BEGIN {
  printf "helper speed / openssl dgst speed: %.2fx\n", o / h
  printf "helper speed / sha256sum speed:    %.2fx\n", s / h
}'
