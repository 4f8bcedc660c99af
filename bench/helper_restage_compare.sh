#!/usr/bin/env bash
# Restage of one 200 MiB signed archive through the helper beside `unzip -q` of the same archive,
# in the same run. Prints the median time of each and the helper's time relative to unzip (target:
# within 1.5x). Builds the benchmark without sanitizers in build/bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
runs=5

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF \
  -DGLOWMERE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target helper_restage_bench >/dev/null

work=$(mktemp -d /var/tmp/helper_restage_compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
archive="$work/payload.zip"
# About 275 MiB of payload in 40 folders, half incompressible, half text-like, deflated to an
# archive of about 200 MiB.
python3 - "$archive" <<'PY'
import os, random, sys, zipfile
random.seed(7)
words = [bytes(random.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(random.randint(2, 9))) for _ in range(4000)]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for index in range(220):
        size = 1310720
        if index % 2 == 0:
            data = os.urandom(size)
        else:
            data = b" ".join(random.choice(words) for _ in range(size // 5))[:size]
        archive.writestr(f"dir{index % 40:02d}/file{index:03d}.bin", data)
PY
cat "$archive" >/dev/null  # both contenders read from the page cache

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

unzip_ms=$(for _ in $(seq "$runs"); do
  rm -rf "$work/unzipped"
  start=$(date +%s%N)
  unzip -q "$archive" -d "$work/unzipped"
  echo $(( ($(date +%s%N) - start) / 1000000 ))
done | median)
rm -rf "$work/unzipped"

# The csv row of the median aggregate: name,iterations,real_time,...
helper_ms=$(HELPER_RESTAGE_BENCH_ARCHIVE="$archive" "$build/bench/helper_restage_bench" \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, '/_median"?,/ { printf "%.0f\n", $3 }')

echo "archive:        $(du -m "$archive" | cut -f1) MiB, 220 files"
echo "unzip -q:       ${unzip_ms} ms (median of $runs)"
echo "helper restage: ${helper_ms} ms (median of $runs)"
awk -v u="$unzip_ms" -v h="$helper_ms" 'BEGIN { printf "helper time / unzip time: %.2fx\n", h / u }'
