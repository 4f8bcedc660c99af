#!/usr/bin/env bash
# Round trips of a 64-byte and a 1 MiB frame through the helper's one-shot pipe channel beside
# write/read of the same frames on a socketpair, in the same run: medians of 5 repetitions and the
# channel's time over the socketpair's (targets: within 3x for 64 bytes, 1.5x for 1 MiB). The
# repetitions of the four benchmarks are interleaved, so a change of the machine's load falls on both
# sides of a ratio alike.
# Builds the benchmark without sanitizers in build/bench.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench helper_pipe_channel_bench

"$build/bench/helper_pipe_channel_bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true
