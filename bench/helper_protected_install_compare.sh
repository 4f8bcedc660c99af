#!/usr/bin/env bash
# A protected install of a 100 MiB payload through the real helper, from the application's request to
# the relaunched application's start, beside `unzip -q` of the same archive plus `cp -a` of what it
# unpacked over the installation, in the same run (helper_protected_install_bench). Prints the mean of
# five runs of each and the helper's time relative to the peer's (target: within 4x). The helper makes every
# file durable and verifies the payload; unzip and cp flush nothing.
# Needs root. Builds a Release build with the tests and the helper's test roots in build/release.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_release_tests_bench helper_protected_install_bench

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
results=$("$build/bench/helper_protected_install_bench" --benchmark_format=csv 2>/dev/null)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
helper_ms=$(awk -F, '/^"HelperProtectedInstall/ { printf "%.0f\n", $3 }' <<<"$results")
peer_ms=$(awk -F, '/^"UnzipThenCopy/ { printf "%.0f\n", $3 }' <<<"$results")
echo "payload:             100 MiB in 25 files of 4 MiB and 4 small ones"
echo "load average:        $load_before before, $load_after after"
echo "unzip -q + cp -a:    ${peer_ms} ms"
echo "helper, request to relaunch: ${helper_ms} ms"
awk -v h="$helper_ms" -v p="$peer_ms" 'BEGIN { printf "helper time / unzip -q + cp -a time: %.2fx (target: within 4x)\n", h / p }'
