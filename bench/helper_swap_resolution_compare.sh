#!/usr/bin/env bash
# The resolution of a completed directory swap whose target holds 100 MiB in 10,000 files, in a parent
# with 10,000 unrelated entries (lock taken, payload proven at the target, record made terminal, lock
# removed), beside sha256sum over the payload's files in the same run. Prints the median of each and
# the ratio resolution time / sha256sum time (target: <= 1.5x).
# Needs root: the trust store and the registry lie in a test root, which must be owned by root. Builds a
# Release build with the helper's test roots in build/bench-swap.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_test_roots_bench bench-swap helper_swap_resolution_bench

world=$(mktemp -d /tmp/helper_swap_compare.XXXXXX)
trap 'rm -rf "$world"' EXIT
make_bench_trust_world "$world" "$sign"
keys="$world/keys"
parent="$world/install"
mkdir -p "$parent/app/bin" "$parent/app.stage/bin"
chmod 0755 "$parent"

# The new payload: 9,999 data files of 10 KiB in 100 folders and the signed executable, 100 MiB.
python3 - "$parent/app.stage" <<'PY'
import os, sys
root = sys.argv[1]
for index in range(9999):
    folder = os.path.join(root, f"dir{index % 100:02d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"file{index:04d}.bin"), "wb") as out:
        out.write(os.urandom(10 * 1024 + 10))
PY
head -c $((10 * 1024)) /dev/urandom >"$keys/body"
"$sign" sign "$keys/body" "$parent/app.stage/bin/app" "$keys/leaf.key" "$keys/leaf.cert" "$keys/intermediate.cert"
# The old installation the swap replaces, and 10,000 unrelated entries beside the target.
"$sign" sign "$keys/body" "$parent/app/bin/app" "$keys/leaf.key" "$keys/leaf.cert" "$keys/intermediate.cert"
python3 - "$parent" <<'PY'
import os, sys
for index in range(10000):
    with open(os.path.join(sys.argv[1], f"unrelated{index:05d}.txt"), "w") as out:
        out.write("x")
PY
find "$parent/app.stage" -type f -print0 | xargs -0 cat >/dev/null  # every contender reads from the page cache

# The bench swaps the stage into the target once, then resolves it; sha256sum reads the same files
# before (as the stage) and after (as the target).
sha256sum_all() { find "$payload" -type f -print0 | xargs -0 sha256sum; }
payload="$parent/app.stage"
sha256sum_ms=$(median_command_ms : sha256sum_all)
resolve_ms=$(HOISTWARDEN_TEST_SYSTEM_ROOT="$world" HELPER_SWAP_BENCH_DIR="$parent" \
  median_bench_ms helper_swap_resolution_bench)
payload="$parent/app"
sha256sum_after_ms=$(median_command_ms : sha256sum_all)

echo "payload:                 $payload ($(find "$payload" -type f | wc -l) files, $(du -sm "$payload" | cut -f1) MiB)"
echo "parent entries:          $(find "$parent" -mindepth 1 -maxdepth 1 | wc -l)"
echo "sha256sum:               ${sha256sum_ms} ms before, ${sha256sum_after_ms} ms after (median of $runs each)"
echo "ResolveCompletedSwap:    ${resolve_ms} ms (median of $runs)"
awk -v s="$sha256sum_ms" -v t="$sha256sum_after_ms" -v r="$resolve_ms" 'BEGIN {
  printf "resolution time / sha256sum time: %.2fx (target <= 1.5x)\n", r / ((s + t) / 2)
}'
