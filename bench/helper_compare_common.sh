# shellcheck shell=bash
# Shared steps of the helper's comparison scripts; source it, do not run it.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
runs=5

# Builds the named benchmark without sanitizers in build/bench.
build_bench() {
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF \
    -DGLOWMERE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$1" >/dev/null
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Median wall time in ms of $runs runs of a command; the first argument is a command run untimed
# before each run (`:` when there is nothing to reset).
median_command_ms() {
  local reset=$1
  shift
  for _ in $(seq "$runs"); do
    $reset
    local start
    start=$(date +%s%N)
    "$@" >/dev/null
    echo $((($(date +%s%N) - start) / 1000000))
  done | median
}

# Median real time in ms of $runs repetitions of the named benchmark (its environment set by the
# caller), read from the csv row of the median aggregate: name,iterations,real_time,...
median_bench_ms() {
  "$build/bench/$1" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null | awk -F, '/_median"?,/ { printf "%.0f\n", $3 }'
}
