#!/usr/bin/env bash
# What the size of what root is handed costs (helper_release_size_bench): the refusal of a caller whose
# program has a 64 GiB hole (target: well under a second; hashing it would take minutes), and a
# protected install of 20,000 small files beside one of 2,000, request to relaunch, as time per file
# (target: the larger within 1.5x of the smaller). Prints the mean of the runs of each.
# Needs root. Builds a Release build with the tests and the helper's test roots in build/release.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_release_tests_bench helper_release_size_bench

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
results=$("$build/bench/helper_release_size_bench" --benchmark_format=csv 2>/dev/null)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
refusal_ms=$(awk -F, '/^"OversizedCallerRefusal/ { printf "%.2f\n", $3 }' <<<"$results")
small_ms=$(awk -F, '/^"ProtectedInstallOfFiles\/2000/ { printf "%.0f\n", $3 }' <<<"$results")
large_ms=$(awk -F, '/^"ProtectedInstallOfFiles\/20000/ { printf "%.0f\n", $3 }' <<<"$results")
echo "load average:                     $load_before before, $load_after after"
echo "64 GiB sparse caller refused in:  ${refusal_ms} ms"
awk -v s="$small_ms" -v l="$large_ms" 'BEGIN {
  printf "install of  2,000 files:          %d ms, %.3f ms per file\n", s, s / 2000
  printf "install of 20,000 files:          %d ms, %.3f ms per file\n", l, l / 20000
  printf "time per file, 20,000 / 2,000:    %.2fx (target: within 1.5x)\n", (l / 20000) / (s / 2000)
}'
