#!/usr/bin/env bash
# A 256 MiB artifact from the scripted test server program on 127.0.0.1, in the same run:
# - the update client's download plus verification (the transport hashes while it writes, the
#   artifact verifier checks length and digest without reading the file again) against curl -s -o
#   followed by sha256sum of the file, medians of 5, and the ratio (target: within 1.1x);
# - the HTTP transport's download alone against curl alone, and the longest gap the transport's
#   download left between two ticks of a 16 ms timer on the UI thread (target: within 50 ms), beside
#   the longest gap of the same timer on an idle UI thread, which is what the machine's own load costs.
# Builds without sanitizers in build/bench.
set -euo pipefail
# shellcheck source=bench/helper_compare_common.sh
source "$(dirname "$0")/helper_compare_common.sh"
build_bench update_download_bench
build_bench update_test_http_server

work=$(mktemp -d /var/tmp/update_download_compare.XXXXXX)
file="$work/artifact.bin"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$file"
bytes=$(stat -c %s "$file")
sha256=$(sha256sum "$file" | cut -d ' ' -f 1)
"$build/app/update/io/update_test_http_server" "$file" >"$work/port" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
url="http://127.0.0.1:$(head -n 1 "$work/port")/artifact.bin"

remove_copy() { rm -f "$work/curl.bin"; }
curl_then_sha256sum() { curl -s -o "$work/curl.bin" "$url" && sha256sum "$work/curl.bin"; }
run_bench() {
  UPDATE_DOWNLOAD_BENCH_URL="$url" UPDATE_DOWNLOAD_BENCH_BYTES="$bytes" UPDATE_DOWNLOAD_BENCH_SHA256="$sha256" \
    UPDATE_DOWNLOAD_BENCH_DIR="$work" "$build/bench/update_download_bench" --benchmark_filter="$1" \
    --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null
}

peer_ms=$(median_command_ms remove_copy curl_then_sha256sum)
verify_csv=$(run_bench '^UpdateDownloadAndVerify/')
client_ms=$(awk -F, '/UpdateDownloadAndVerify.*_median"?,/ { printf "%.0f\n", $3 }' <<<"$verify_csv")
# The counter is the last column; its max aggregate is the most any repetition read again.
reads=$(awk -F, '/UpdateDownloadAndVerify.*_max"?,/ { printf "%.0f\n", $NF }' <<<"$verify_csv")

curl_ms=$(median_command_ms remove_copy curl -s -o "$work/curl.bin" "$url")
csv=$(run_bench 'UiTimer/')
download_ms=$(awk -F, '/UpdateDownloadWithUiTimer.*_median"?,/ { printf "%.0f\n", $3 }' <<<"$csv")
gap_ms=$(awk -F, '/UpdateDownloadWithUiTimer.*_max"?,/ { printf "%.0f\n", $NF }' <<<"$csv")
idle_gap_ms=$(awk -F, '/IdleUiTimer.*_max"?,/ { printf "%.0f\n", $NF }' <<<"$csv")

echo "file:                                  256 MiB"
echo "curl -s -o, then sha256sum:            ${peer_ms} ms (median of $runs)"
echo "client download + verification:        ${client_ms} ms (median of $runs; file read again ${reads} times)"
awk -v c="$client_ms" -v p="$peer_ms" 'BEGIN { printf "client / (curl + sha256sum):           %.2fx (target: within 1.1x)\n", c / p }'
echo "curl -s -o alone:                      ${curl_ms} ms (median of $runs)"
echo "HttpUpdateTransport alone:             ${download_ms} ms (median of $runs)"
echo "longest gap between 16 ms UI timer ticks: ${gap_ms} ms during the transport's downloads," \
  "${idle_gap_ms} ms on an idle UI thread"
