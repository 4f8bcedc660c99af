#!/usr/bin/env bash
# The scene overview's UI-thread cost, 16 live strips of 40 lights, beside the plain QImage blit of
# the same frames: 5 interleaved runs of each, the median share of one core for each (target: the
# strips under 10 %). Builds without sanitizers, as Release in build/bench, or as the build type
# given (RelWithDebInfo, as scripts/run builds) in build/bench-<type>; runs under a display of its
# own (Xvfb) unless DISPLAY is set.
#
#   bench/app_scene_preview_compare.sh [Release | RelWithDebInfo]
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench app_scene_preview_bench "${1:-Release}"
start_work_and_display app_scene_preview_compare
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/glowmere-bench-bus"

# The UI thread's share of a core in one run of the named benchmark.
core_share() {
  "$build/bench/app_scene_preview_bench" --benchmark_filter="$1" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "ui_core_share_percent" || $i == "\"ui_core_share_percent\"") c = i }
      NR > 1 && c { printf "%.1f\n", $c }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
strips=() blit=()
for _ in $(seq "$runs"); do
  strips+=("$(core_share BM_ScenePreviewOfSixteenStripsOfFortyLights)")
  blit+=("$(core_share BM_PlainImageBlitOfTheSameFrames)")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "build: $build"
echo "load average before: $load_before; after: $load_after"
echo "16 preview strips:        ${strips[*]} -> median $(printf '%s\n' "${strips[@]}" | median) % of a core"
echo "QImage blit, same frames: ${blit[*]} -> median $(printf '%s\n' "${blit[@]}" | median) % of a core"
