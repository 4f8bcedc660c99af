#!/usr/bin/env bash
# The protected recovery host's start to readiness (register the SYSTEM task, start it as
# verna-lift-tasks does, wait for the host's readiness event) beside a plain fork, exec and wait of the same
# host program, in the same run. Prints the median of each and their difference (target: at most 30 ms).
# Needs root: the task store and the event namespace lie in a test root, which must be owned by root.
# Builds a Release build with the helper's test roots in build/bench-recovery.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build="$root/build/bench-recovery"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DGLOWMERE_TRUST_TEST_RELEASE_KEY=ON -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DGLOWMERE_BUILD_TESTS=OFF \
  -DHOISTWARDEN_TEST_ROOTS=ON >/dev/null
cmake --build "$build" --target helper_recovery_host_bench >/dev/null

world=$(mktemp -d /tmp/helper_recovery_compare.XXXXXX)
trap 'rm -rf "$world"' EXIT
chmod 0755 "$world"
install -d -m 0755 "$world/opt/app"
install -m 0755 "$build/bench/helper_recovery_host_bench" "$world/opt/app/hoistwarden"

report=$(HOISTWARDEN_TEST_SYSTEM_ROOT="$world" HELPER_RECOVERY_BENCH_HOST="$world/opt/app/hoistwarden" \
  "$build/bench/helper_recovery_host_bench" --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null) || {
  echo "helper_recovery_host_bench failed" >&2
  exit 1
}
start_ms=$(echo "$report" | awk -F, '/RecoveryHostStartToReadiness\/real_time_median/ { printf "%.2f\n", $3 }')
spawn_ms=$(echo "$report" | awk -F, '/HostForkExecWait\/real_time_median/ { printf "%.2f\n", $3 }')

echo "start to readiness:  ${start_ms} ms (median of $runs repetitions)"
echo "fork, exec and wait: ${spawn_ms} ms (median of $runs repetitions)"
awk -v s="$start_ms" -v f="$spawn_ms" 'BEGIN { printf "difference: %.2f ms (target <= 30 ms)\n", s - f }'
