# shellcheck shell=bash
# Shared steps of the helper's comparison scripts; source it, do not run it.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
runs=5

# Builds the named benchmark without sanitizers in build/bench, or, given a build type other than
# Release as $2, in build/bench-<type> (RelWithDebInfo: -O2 with debug information, as scripts/run
# builds); sets $build to that folder.
build_bench() {
  local type=${2:-Release}
  [ "$type" = Release ] || build="$root/build/bench-${type,,}"
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  cmake -S "$root" -B "$build" -G Ninja -DGLOWMERE_TRUST_TEST_RELEASE_KEY=ON -DCMAKE_BUILD_TYPE="$type" -DSANITIZE=OFF \
    -DGLOWMERE_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$1" >/dev/null
}

# Builds the named targets and verna-lift-sign in a Release build with the helper's test roots (only
# such a build reads a test root) in build/$1; sets $build to that folder and $sign to the signing tool.
build_test_roots_bench() {
  build="$root/build/$1"
  shift
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  cmake -S "$root" -B "$build" -G Ninja -DGLOWMERE_TRUST_TEST_RELEASE_KEY=ON -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DGLOWMERE_BUILD_TESTS=OFF \
    -DHOISTWARDEN_TEST_ROOTS=ON >/dev/null
  cmake --build "$build" --target "$@" verna-lift-sign >/dev/null
  sign="$build/helper/verna-lift-sign"
}

# Builds the named benchmark in a Release build with the tests and the helper's test roots (the
# benchmarks on the end-to-end tests' support need both) in build/release; sets $build to that folder.
build_release_tests_bench() {
  build="$root/build/release"
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
  cmake -S "$root" -B "$build" -G Ninja -DGLOWMERE_TRUST_TEST_RELEASE_KEY=ON -DCMAKE_BUILD_TYPE=Release -DHOISTWARDEN_TEST_ROOTS=ON >/dev/null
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

# Writes to $1 a deflated archive of $2 files of $3 bytes each in 40 folders, half incompressible and
# half text-like; $4 seeds the text. Leaves the archive in the page cache.
make_release_zip() {
  python3 - "$@" <<'PY'
import os, random, sys, zipfile
path, count, size, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
random.seed(seed)
words = [bytes(random.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(random.randint(2, 9))) for _ in range(4000)]
width = len(str(count - 1))
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
    for index in range(count):
        if index % 2 == 0:
            data = os.urandom(size)
        else:
            data = b" ".join(random.choice(words) for _ in range(size // 5))[:size]
        archive.writestr(f"dir{index % 40:02d}/file{index:0{width}d}.bin", data)
PY
  cat "$1" >/dev/null  # every contender reads from the page cache
}

# Median wall time in ms of `unzip -q` of archive $1 into folder $2, emptied before each run.
median_unzip_ms() {
  remove_unzipped() { rm -rf "$unzipped"; }
  unzipped=$2
  median_command_ms remove_unzipped unzip -q "$1" -d "$unzipped"
  remove_unzipped
}

# Makes in folder $1 (owned by root, mode 0755) a trust store whose only root is "Bench Root", and in
# $1/keys the keys and certificates of a "Bench Publisher" code-signing leaf below an intermediate,
# with the signing tool $2.
make_bench_trust_world() {
  local world=$1 sign=$2
  chmod 0755 "$world"
  mkdir -p "$world/etc/verna-lift/trust" "$world/keys"
  chmod 0755 "$world/etc" "$world/etc/verna-lift" "$world/etc/verna-lift/trust"
  local keys="$world/keys"
  for name in root intermediate leaf; do
    "$sign" keygen "$keys/$name.key" "$keys/$name.pub"
  done
  "$sign" root "$world/etc/verna-lift/trust/roots.json" "Bench Root" "$keys/root.pub"
  echo '[]' >"$world/etc/verna-lift/trust/revoked.json"
  "$sign" certify "$keys/root.key" "Bench Root" "$keys/intermediate.pub" "Bench Intermediate" \
    certificateAuthority "$keys/intermediate.cert"
  "$sign" certify "$keys/intermediate.key" "Bench Intermediate" "$keys/leaf.pub" "Bench Publisher" codeSigning \
    "$keys/leaf.cert"
}

# Makes a work folder /var/tmp/$1.XXXXXX in $work and starts a display of its own (Xvfb, no window
# manager) unless DISPLAY is set, exporting DISPLAY; the server's display number goes through a file
# in the work folder. At exit the server is ended and the work folder removed.
start_work_and_display() {
  work=$(mktemp -d "/var/tmp/$1.XXXXXX")
  xvfb=""
  trap '[[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
  [[ -n "${DISPLAY:-}" ]] && return
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
}
