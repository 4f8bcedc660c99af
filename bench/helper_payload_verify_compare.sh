#!/usr/bin/env bash
# The helper's verification of an activated payload of 100 MiB in 1,000 files (seal of every file, the
# signed executable proven again), beside sha256sum over the same files in the same run. Prints the
# median of each and the ratio verify time / sha256sum time (target: <= 1.5x).
# Needs root: the trust store lies in a test root, which must be owned by root. Builds a Release
# build with the helper's test roots (only such a build reads a test root) in build/bench-payload.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build="$root/build/bench-payload"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DGLOWMERE_BUILD_TESTS=OFF \
  -DHOISTWARDEN_TEST_ROOTS=ON >/dev/null
cmake --build "$build" --target helper_payload_verify_bench verna-lift-sign >/dev/null
sign="$build/helper/verna-lift-sign"

world=$(mktemp -d /tmp/helper_payload_compare.XXXXXX)
trap 'rm -rf "$world"' EXIT
make_bench_trust_world "$world" "$sign"
keys="$world/keys"

# 999 data files of 100 KiB in 40 folders and the signed executable: 1,000 files, about 100 MiB.
payload="$world/install/app"
mkdir -p "$payload/bin"
for index in $(seq 0 998); do
  folder="$payload/dir$((index % 40))"
  mkdir -p "$folder"
  head -c $((100 * 1024)) /dev/urandom >"$folder/file$index.bin"
done
head -c $((100 * 1024)) /dev/urandom >"$keys/body"
"$sign" sign "$keys/body" "$payload/bin/app" "$keys/leaf.key" "$keys/leaf.cert" "$keys/intermediate.cert"
find "$payload" -type f -print0 | xargs -0 cat >/dev/null  # every contender reads from the page cache

sha256sum_all() { find "$payload" -type f -print0 | xargs -0 sha256sum; }

sha256sum_ms=$(median_command_ms : sha256sum_all)
verify_ms=$(HOISTWARDEN_TEST_SYSTEM_ROOT="$world" HELPER_PAYLOAD_BENCH_DIR="$payload" \
  median_bench_ms helper_payload_verify_bench)
sha256sum_after_ms=$(median_command_ms : sha256sum_all)

echo "payload:                 $payload ($(find "$payload" -type f | wc -l) files, $(du -sm "$payload" | cut -f1) MiB)"
echo "sha256sum:               ${sha256sum_ms} ms before, ${sha256sum_after_ms} ms after (median of $runs each)"
echo "VerifyActivatedPayload:  ${verify_ms} ms (median of $runs)"
awk -v s="$sha256sum_ms" -v t="$sha256sum_after_ms" -v v="$verify_ms" 'BEGIN {
  printf "verify time / sha256sum time: %.2fx (target <= 1.5x)\n", v / ((s + t) / 2)
}'
