#!/usr/bin/env bash
# The stand-in's preview of a 1,000-light JavaScript effect at 60 frames per second beside the same
# effect as a plain C++ loop and run by node, in the same run. Prints each one's processor time per
# second of frames (% of one core) and frame period (median and median deviation), and whether the
# preview meets its targets: under 25 % of one core, frames every 16 ms +/- 2 ms (median). Builds
# the benchmark without sanitizers in build/bench.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench lumen_js_effect_bench

csv=$("$build/bench/lumen_js_effect_bench" --benchmark_format=csv 2>/dev/null)
# name,iterations,real_time,cpu_time,time_unit,...,frames_per_second,period_median_ms,...: the
# counters follow the fixed columns in the header's order.
row() {
  awk -F, -v name="$1" -v column="$2" '
    NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); if ($i == column) at = i } }
    NR > 1 && index($1, name) { print $at }' <<<"$csv" | tail -n 1
}
preview_ms=$(row BM_JavaScriptEffectOfThousandLightsInThePreview real_time)
preview_period=$(row BM_JavaScriptEffectOfThousandLightsInThePreview period_median_ms)
preview_spread=$(row BM_JavaScriptEffectOfThousandLightsInThePreview period_deviation_median_ms)
preview_failed=$(row BM_JavaScriptEffectOfThousandLightsInThePreview failed_frames)
cpp_ms=$(row BM_PlainCppLoopOfTheSameEffect real_time)
cpp_period=$(row BM_PlainCppLoopOfTheSameEffect period_median_ms)
cpp_spread=$(row BM_PlainCppLoopOfTheSameEffect period_deviation_median_ms)

if command -v node >/dev/null 2>&1; then
  read -r node_ms node_period node_spread < <(node "$root/bench/lumen_js_effect_peer.js" \
    "$root/bench/lumen_wave_effect.js" 5)
else
  node_ms=n/a node_period=n/a node_spread=n/a
fi

line() { printf "%-28s %8s ms/s   period median %6s ms   deviation %6s ms\n" "$@"; }
line "preview (Duktape):" "$preview_ms" "$preview_period" "$preview_spread"
line "plain C++ loop:" "$cpp_ms" "$cpp_period" "$cpp_spread"
line "node:" "$node_ms" "$node_period" "$node_spread"
echo "preview frames dropped or failed: $preview_failed"
awk -v ms="$preview_ms" -v period="$preview_period" 'BEGIN {
  printf "preview: %.1f %% of one core (target < 25 %%): %s\n", ms / 10, ms < 250 ? "met" : "not met"
  printf "preview: frame period median %.2f ms (target 16 +/- 2 ms): %s\n", period,
    (period >= 14 && period <= 18) ? "met" : "not met"
}'
