#!/usr/bin/env bash
# Restage of one signed 100 MiB vendor installer through the helper beside `cp` of the same file plus two
# `sha256sum` of it (a copy and a check of source and copy), in the same run. The contenders take turns,
# round after round (their order alternates), so that load that comes and goes on the machine falls on
# both alike. Prints the median of each and the helper's time relative to the peer (target: within 1.5x).
# cp leaves its copy unflushed while the restage makes its copy durable; the peer followed by
# `sync -f` of the copy's file system is printed as a second, like-for-like figure.
# INNO_RESTAGE_ROUNDS sets the number of rounds (default 11). Needs root: the trust store lies in a test
# root, which must be owned by root. Builds a Release build with the helper's test roots (only such a
# build reads a test root) in build/bench-trust.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_test_roots_bench bench-trust helper_inno_restage_bench
rounds=${INNO_RESTAGE_ROUNDS:-11}

# On disk, not in a memory file system: the restage's flushes must reach a real one.
world=$(mktemp -d /var/tmp/helper_inno_restage_compare.XXXXXX)
trap 'rm -rf "$world"' EXIT
make_bench_trust_world "$world" "$sign"
keys="$world/keys"
mkdir -p "$world/stage" "$world/apps"
chmod 0755 "$world/apps"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$keys/body"
installer="$world/stage/installer.exe"
"$sign" sign "$keys/body" "$installer" "$keys/leaf.key" "$keys/leaf.cert" "$keys/intermediate.cert"
rm "$keys/body"
sync -f "$installer"
cat "$installer" >/dev/null # every contender reads from the page cache
copy="$world/apps/installer-copy.exe"

now_ns() { date +%s%N; }

# Each prints its wall time in ms; the copy is removed untimed afterwards.
peer_ms() {
  local start end
  start=$(now_ns)
  cp "$installer" "$copy"
  sha256sum "$installer" "$copy" >/dev/null
  end=$(now_ns)
  rm -f "$copy"
  echo $(((end - start) / 1000000))
}
peer_sync_ms() {
  local start end
  start=$(now_ns)
  cp "$installer" "$copy"
  sha256sum "$installer" "$copy" >/dev/null
  sync -f "$copy"
  end=$(now_ns)
  rm -f "$copy"
  echo $(((end - start) / 1000000))
}
helper_ms() {
  HOISTWARDEN_TEST_SYSTEM_ROOT="$world" HELPER_INNO_BENCH_INSTALLER="$installer" HELPER_INNO_BENCH_PARENT="$world/apps" \
    "$build/bench/helper_inno_restage_bench" --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"RestageProtectedInnoInstaller/ { printf "%.0f\n", $3 }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq "$rounds"); do
  if ((round % 2)); then
    peer_ms >>"$world/peer"
    peer_sync_ms >>"$world/peer_sync"
    helper_ms >>"$world/helper"
  else
    helper_ms >>"$world/helper"
    peer_sync_ms >>"$world/peer_sync"
    peer_ms >>"$world/peer"
  fi
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

peer_median=$(median <"$world/peer")
peer_sync_median=$(median <"$world/peer_sync")
helper_median=$(median <"$world/helper")
echo "installer:                      $(du -m "$installer" | cut -f1) MiB, signed; $rounds rounds"
echo "load average:                   $load_before before, $load_after after"
echo "cp + 2 x sha256sum:             ${peer_median} ms median ($(paste -sd' ' "$world/peer"))"
echo "cp + 2 x sha256sum + sync -f:   ${peer_sync_median} ms median ($(paste -sd' ' "$world/peer_sync"))"
echo "helper restage:                 ${helper_median} ms median ($(paste -sd' ' "$world/helper"))"
awk -v p="$peer_median" -v s="$peer_sync_median" -v h="$helper_median" 'BEGIN {
  printf "helper time / (cp + 2 x sha256sum) time:           %.2fx (target: within 1.5x)\n", h / p
  printf "helper time / (cp + 2 x sha256sum + sync -f) time: %.2fx\n", h / s
}'
