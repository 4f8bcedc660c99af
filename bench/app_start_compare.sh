#!/usr/bin/env bash
# The application's start, from exec to the first paint of its home with the engine stand-in ready,
# beside a bare Qt Widgets program showing one window, on the same display, in the same run.
# Prints the median of each over 10 interleaved starts and the application's time relative to the
# bare window, also without the 100 ms the window preparation waits (target: within 3x); then the
# resident memory of each two seconds after that paint, the application at its home (median of 5).
# The starts are normal ones: the untimed first start acknowledges the release notes. Builds both
# without sanitizers in build/bench; runs under a display of its own (Xvfb) unless DISPLAY is set.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
runs=10
build_bench app_start_probe
cmake --build "$build" --target app_start_bare_window lumen_lib >/dev/null
start_work_and_display app_start_compare

# The engine stand-in with a store of its own; the application's folders below the work folder.
export QXB_QXH_LOAD_EXTERNAL_LIBRARY_NATIVE_LIB_DIR
QXB_QXH_LOAD_EXTERNAL_LIBRARY_NATIVE_LIB_DIR=$(dirname "$(find "$build" -name 'liblumen_lib.so' -not -path '*/CMakeFiles/*' | head -n 1)")
export LUMEN_DATA_DIR="$work/engine" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
mkdir -p "$LUMEN_DATA_DIR"

# Milliseconds from exec to the first paint the program reports.
first_paint_ms() {
  local start painted
  start=$(date +%s%N)
  painted=$("$@")
  echo $(((painted - start) / 1000000))
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# One untimed start of each fills the caches and the engine's store, and sees the release notes.
first_paint_ms "$build/bench/app_start_bare_window" >/dev/null
first_paint_ms "$build/bench/app_start_probe" --acknowledge-notes >/dev/null
bare=() app=()
for _ in $(seq "$runs"); do
  bare+=("$(first_paint_ms "$build/bench/app_start_bare_window")")
  app+=("$(first_paint_ms "$build/bench/app_start_probe")")
done
bare_ms=$(printf '%s\n' "${bare[@]}" | median)
app_ms=$(printf '%s\n' "${app[@]}" | median)

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average before: $load_before; after the starts: $load_after"
echo "bare Qt Widgets window:  ${bare_ms} ms to the first paint (median of $runs)"
echo "Glowmere home, engine:   ${app_ms} ms to the first paint (median of $runs)"
awk -v b="$bare_ms" -v a="$app_ms" 'BEGIN { printf "application start / bare window: %.2fx\n", a / b }'
awk -v b="$bare_ms" -v a="$app_ms" 'BEGIN { printf "without the 100 ms wait:         %.2fx\n", (a - 100) / b }'

bare=() app=()
for _ in $(seq 5); do
  bare+=("$("$build/bench/app_start_bare_window" --memory)")
  app+=("$("$build/bench/app_start_probe" --memory)")
done
bare_kib=$(printf '%s\n' "${bare[@]}" | median)
app_kib=$(printf '%s\n' "${app[@]}" | median)
awk -v k="$bare_kib" 'BEGIN { printf "bare Qt Widgets window:  %.1f MiB resident (median of 5)\n", k / 1024 }'
awk -v k="$app_kib" 'BEGIN { printf "Glowmere home, engine:   %.1f MiB resident (median of 5)\n", k / 1024 }'
echo "load average after the memory runs: $(cut -d' ' -f1-3 /proc/loadavg)"
