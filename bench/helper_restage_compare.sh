#!/usr/bin/env bash
# Restage of one 200 MiB signed archive through the helper beside `unzip -q` of the same archive,
# in the same run. Prints the median time of each and the helper's time relative to unzip (target:
# within 1.3x). Builds the benchmark without sanitizers in build/bench.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench helper_restage_bench

work=$(mktemp -d /var/tmp/helper_restage_compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
archive="$work/payload.zip"
# About 275 MiB of payload in 220 files, deflated to an archive of about 200 MiB.
make_release_zip "$archive" 220 1310720 7
unzip_ms=$(median_unzip_ms "$archive" "$work/unzipped")
helper_ms=$(HELPER_RESTAGE_BENCH_ARCHIVE="$archive" median_bench_ms helper_restage_bench)

echo "archive:        $(du -m "$archive" | cut -f1) MiB, 220 files"
echo "unzip -q:       ${unzip_ms} ms (median of $runs)"
echo "helper restage: ${helper_ms} ms (median of $runs)"
awk -v u="$unzip_ms" -v h="$helper_ms" 'BEGIN { printf "helper time / unzip time: %.2fx\n", h / u }'
