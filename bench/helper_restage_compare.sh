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

remove_unzipped() { rm -rf "$work/unzipped"; }
unzip_ms=$(median_command_ms remove_unzipped unzip -q "$archive" -d "$work/unzipped")
remove_unzipped
helper_ms=$(HELPER_RESTAGE_BENCH_ARCHIVE="$archive" median_bench_ms helper_restage_bench)

echo "archive:        $(du -m "$archive" | cut -f1) MiB, 220 files"
echo "unzip -q:       ${unzip_ms} ms (median of $runs)"
echo "helper restage: ${helper_ms} ms (median of $runs)"
awk -v u="$unzip_ms" -v h="$helper_ms" 'BEGIN { printf "helper time / unzip time: %.2fx\n", h / u }'
