#!/usr/bin/env bash
# The helper's code-signature check and fixed-executable capture of one signed 256 MiB file, beside
# sha256sum of the same file in the same run. Prints the median of each and two ratios:
#   VerifyAuthenticodeSigner speed / sha256sum speed (target: >= 0.8x; it hashes the file once);
#   OpenFixedExecutable time / 4 x sha256sum time (target: <= 1.2x; it reads the file four times).
# Needs root: the trust store lies in a test root, which must be owned by root. Builds a Release
# build with the helper's test roots (only such a build reads a test root) in build/bench-trust.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build="$root/build/bench-trust"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DGLOWMERE_BUILD_TESTS=OFF \
  -DHOISTWARDEN_TEST_ROOTS=ON >/dev/null
cmake --build "$build" --target helper_trust_bench verna-lift-sign >/dev/null
sign="$build/helper/verna-lift-sign"

world=$(mktemp -d /tmp/helper_trust_compare.XXXXXX)
trap 'rm -rf "$world"' EXIT
make_bench_trust_world "$world" "$sign"
keys="$world/keys"
mkdir -p "$world/opt/glowmere"
chmod 0755 "$world/opt" "$world/opt/glowmere"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$keys/body"
file="$world/opt/glowmere/hoistwarden"
"$sign" sign "$keys/body" "$file" "$keys/leaf.key" "$keys/leaf.cert" "$keys/intermediate.cert"
rm "$keys/body"
sha256sum "$file" >/dev/null  # every contender reads from the page cache

# Median real time in ms of the named benchmark of the program.
median_trust_ms() {
  HOISTWARDEN_TEST_SYSTEM_ROOT="$world" HELPER_TRUST_BENCH_FILE="$file" "$build/bench/helper_trust_bench" \
    --benchmark_filter="^$1/" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | awk -F, '/_median"?,/ { printf "%.0f\n", $3 }'
}

sha256sum_ms=$(median_command_ms : sha256sum "$file")
verify_ms=$(median_trust_ms VerifyAuthenticodeSigner)
open_ms=$(median_trust_ms OpenFixedExecutable)
sha256sum_after_ms=$(median_command_ms : sha256sum "$file")

echo "file:                      $file (256 MiB + signature block)"
echo "sha256sum:                 ${sha256sum_ms} ms before, ${sha256sum_after_ms} ms after (median of $runs each)"
echo "VerifyAuthenticodeSigner:  ${verify_ms} ms (median of $runs)"
echo "OpenFixedExecutable:       ${open_ms} ms (median of $runs)"
awk -v s="$sha256sum_ms" -v t="$sha256sum_after_ms" -v v="$verify_ms" -v o="$open_ms" 'BEGIN {
  peer = (s + t) / 2
  printf "VerifyAuthenticodeSigner speed / sha256sum speed: %.2fx (target >= 0.8x)\n", peer / v
  printf "OpenFixedExecutable time / 4 x sha256sum time:    %.2fx (target <= 1.2x)\n", o / (4 * peer)
}'
