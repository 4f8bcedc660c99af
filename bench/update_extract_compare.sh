#!/usr/bin/env bash
# Safe extraction of one 200 MiB release archive of 2,000 files through the update client (preflight
# included) beside `unzip -q` of the same archive, in the same run. Prints the median time of each
# and the extractor's time relative to unzip (target: within 1.5x). Builds the benchmark without
# sanitizers in build/bench.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench update_extract_bench

work=$(mktemp -d /var/tmp/update_extract_compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
archive="$work/release.zip"
# About 290 MiB of payload in 2,000 files, deflated to an archive of about 200 MiB.
make_release_zip "$archive" 2000 153600 11
unzip_ms=$(median_unzip_ms "$archive" "$work/unzipped")
extract_ms=$(UPDATE_EXTRACT_BENCH_ARCHIVE="$archive" median_bench_ms update_extract_bench)

echo "archive:             $(du -m "$archive" | cut -f1) MiB, 2000 files"
echo "unzip -q:            ${unzip_ms} ms (median of $runs)"
echo "SafeZipExtractor:    ${extract_ms} ms (median of $runs)"
awk -v u="$unzip_ms" -v e="$extract_ms" 'BEGIN { printf "extractor time / unzip time: %.2fx\n", e / u }'
