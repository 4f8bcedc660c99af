#!/usr/bin/env bash
# A 256 MiB download from the scripted test server on 127.0.0.1 through the update client's HTTP
# transport (digest included) beside curl fetching the same file, in the same run. Prints the median
# time of each and the longest gap the transport's download left between two ticks of a 16 ms timer
# on the UI thread (target: within 50 ms), beside the longest gap of the same timer on an idle UI
# thread, which is what the machine's own load costs. Builds without sanitizers in build/bench.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench update_download_bench
build_bench update_test_http_server

work=$(mktemp -d /var/tmp/update_download_compare.XXXXXX)
file="$work/artifact.bin"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$file"
bytes=$(stat -c %s "$file")
"$build/app/verna_lift/src/io/update_test_http_server" "$file" >"$work/port" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
url="http://127.0.0.1:$(head -n 1 "$work/port")/artifact.bin"

curl_ms=$(median_command_ms : curl -s -o "$work/curl.bin" "$url")
csv=$(UPDATE_DOWNLOAD_BENCH_URL="$url" UPDATE_DOWNLOAD_BENCH_BYTES="$bytes" UPDATE_DOWNLOAD_BENCH_DIR="$work" \
  "$build/bench/update_download_bench" \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null)
download_ms=$(awk -F, '/UpdateDownloadWithUiTimer.*_median"?,/ { printf "%.0f\n", $3 }' <<<"$csv")
# The counter is the last column; the max aggregate is the longest gap over all repetitions.
gap_ms=$(awk -F, '/UpdateDownloadWithUiTimer.*_max"?,/ { printf "%.0f\n", $NF }' <<<"$csv")
idle_gap_ms=$(awk -F, '/IdleUiTimer.*_max"?,/ { printf "%.0f\n", $NF }' <<<"$csv")

echo "file:                256 MiB"
echo "curl:                ${curl_ms} ms (median of $runs)"
echo "HttpUpdateTransport: ${download_ms} ms (median of $runs)"
echo "longest gap between 16 ms UI timer ticks: ${gap_ms} ms during the transport's downloads," \
  "${idle_gap_ms} ms on an idle UI thread"
