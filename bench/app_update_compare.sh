#!/usr/bin/env bash
# The application's whole self-update on the protected road with a release of about 100 MiB, from
# "Restart now" in version A to the first window of version B that the install helper
# relaunches, beside `cp -a` of the same tree B over a copy of the installation followed by starting B
# directly until its first window, in the same run (app_update_bench): seven rounds of one of each in
# turn. Both end when the X server maps a top-level window of B. Prints the median and the minimum of
# each and the update's time relative to the peer's (target: within 3x). The update's download is done
# before its clock starts.
# Needs root. Builds a Release build with the tests and the helper's test roots in build/release; runs
# under a display of its own (Xvfb, no window manager) unless DISPLAY is set.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_release_tests_bench app_update_bench
start_work_and_display app_update_compare
# No session bus: without an address libdbus would start one for each application on the display.
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/glowmere-bench-bus"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
results=$("$build/bench/app_update_bench" --benchmark_format=csv 2>/dev/null)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
column() {
  awk -F, -v name="$1" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name || $i == "\"" name "\"") c = i }
    index($1, "\"UpdateBesideCopy") == 1 { printf "%.0f\n", $c }' <<<"$results"
}
update_median=$(column update_median_ms)
update_min=$(column update_min_ms)
peer_median=$(column copy_median_ms)
peer_min=$(column copy_min_ms)
artifact_bytes=$(column artifact_bytes)
if [[ -z "$update_median" || -z "$peer_median" ]] || grep -q ',true,' <<<"$results"; then
  echo "app_update_bench did not finish:" >&2
  echo "$results" >&2
  exit 1
fi
awk -v b="$artifact_bytes" 'BEGIN { printf "release artifact:    %.1f MiB (ZIP)\n", b / 1048576 }'
echo "load average:        $load_before before, $load_after after"
echo "cp -a + start B:     median ${peer_median} ms, minimum ${peer_min} ms to B's first window"
echo "update, Restart now: median ${update_median} ms, minimum ${update_min} ms to B's first window"
awk -v u="$update_median" -v p="$peer_median" -v um="$update_min" -v pm="$peer_min" \
  'BEGIN { printf "update time / cp -a + start time: %.2fx of the medians, %.2fx of the minimums (target: within 3x)\n", u / p, um / pm }'
