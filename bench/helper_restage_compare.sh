#!/usr/bin/env bash
# Restage of one 200 MiB signed archive through the helper beside `unzip -q` of the same archive,
# in the same run. The contenders take turns, round after round (their order alternates), so that
# load that comes and goes on the machine falls on all of them alike. Prints the median time of each
# and the helper's time relative to `unzip -q` (target: within 1.3x). unzip leaves its files
# unflushed while the restage makes its payload durable; `unzip -q` followed by `sync -f` of its
# output's file system is printed as a second, like-for-like figure.
# RESTAGE_ROUNDS sets the number of rounds (default 11). Builds the benchmark without sanitizers in
# build/bench.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench helper_restage_bench
rounds=${RESTAGE_ROUNDS:-11}

work=$(mktemp -d /var/tmp/helper_restage_compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
archive="$work/payload.zip"
unzipped="$work/unzipped"
# About 275 MiB of payload in 220 files, deflated to an archive of about 200 MiB, written to disk
# before any contender starts.
make_release_zip "$archive" 220 1310720 7
sync "$archive"

now_ns() { date +%s%N; }

# Each prints its wall time in ms. Removing the output untimed afterwards also drops what unzip left
# unwritten, so no contender writes back another's files.
unzip_ms() {
  local start end
  start=$(now_ns)
  unzip -q "$archive" -d "$unzipped"
  end=$(now_ns)
  rm -rf "$unzipped"
  echo $(((end - start) / 1000000))
}
unzip_sync_ms() {
  local start end
  start=$(now_ns)
  unzip -q "$archive" -d "$unzipped"
  sync -f "$unzipped"
  end=$(now_ns)
  rm -rf "$unzipped"
  echo $(((end - start) / 1000000))
}
helper_ms() {
  HELPER_RESTAGE_BENCH_ARCHIVE="$archive" "$build/bench/helper_restage_bench" --benchmark_format=csv \
    2>/dev/null | awk -F, '/^"HelperRestageArchive/ { printf "%.0f\n", $3 }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq "$rounds"); do
  if ((round % 2)); then
    unzip_ms >>"$work/unzip"
    unzip_sync_ms >>"$work/unzip_sync"
    helper_ms >>"$work/helper"
  else
    helper_ms >>"$work/helper"
    unzip_sync_ms >>"$work/unzip_sync"
    unzip_ms >>"$work/unzip"
  fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

unzip_median=$(median <"$work/unzip")
unzip_sync_median=$(median <"$work/unzip_sync")
helper_median=$(median <"$work/helper")
echo "archive:             $(du -m "$archive" | cut -f1) MiB, 220 files; $rounds rounds"
echo "load average:        $load_before before, $load_after after"
echo "unzip -q:            ${unzip_median} ms median ($(paste -sd' ' "$work/unzip"))"
echo "unzip -q + sync -f:  ${unzip_sync_median} ms median ($(paste -sd' ' "$work/unzip_sync"))"
echo "helper restage:      ${helper_median} ms median ($(paste -sd' ' "$work/helper"))"
awk -v u="$unzip_median" -v s="$unzip_sync_median" -v h="$helper_median" 'BEGIN {
  printf "helper time / unzip -q time:           %.2fx (target: within 1.3x)\n", h / u
  printf "helper time / unzip -q + sync -f time: %.2fx\n", h / s
}'
