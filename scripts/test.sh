#!/usr/bin/env bash
# Builds everything and runs the whole test suite, phase by phase, each with its time and CPU
# seconds: the layer, format and test-name checks, the optimised build (the benchmarks in it)
# with clang-tidy over its sources, the suite optimised (under ctest, then directly and shuffled)
# and under ASan + UBSan (directly and shuffled, in shards side by side), the suite over the
# portable-POSIX host, a short run of every fuzz target, the web page (its wasm build, the
# portable suite under node and the page in headless Chromium), the Windows build (mingw-w64)
# with its tests under wine, then the Debian package and the Windows archive built, checked and
# run once.
# clang-tidy runs beside the optimised suite, which mostly waits for its terminals and programs.
# A failing phase ends the run with its status.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
# Seconds since a start taken from EPOCHREALTIME, to a tenth.
elapsed() {
  local tenths=$(((${EPOCHREALTIME/./} - ${1/./}) / 100000))
  echo "$((tenths / 10)).$((tenths % 10))"
}
# measured CPU_FILE COMMAND...: runs the command in a subshell of its own that writes the CPU
# seconds (user + system) of all it ran to CPU_FILE: unlike wall time, they barely change with the
# load of a busy machine, so they compare runs.
measured() {
  local cpu_file=$1
  shift
  (
    status=0
    "$@" || status=$?
    # Not in a pipeline: a forked `times` would see none of these children.
    times >"$cpu_file"
    awk 'NR == 2 {
      total = 0
      for (i = 1; i <= 2; ++i) { split($i, part, /[ms]/); total += part[1] * 60 + part[2] }
      printf "%.1f\n", total }' "$cpu_file" >"$cpu_file.sum"
    mv "$cpu_file.sum" "$cpu_file"
    exit "$status"
  )
}
cpu_total=0
# ended NAME START CPU_FILE STATUS [REMARK]: a phase has ended: its time and the CPU seconds in
# CPU_FILE are recorded, added to the whole run's and printed (not in a subshell: the total
# would stay there); a failure ends the run with its status.
ended() {
  local name=$1 start=$2 cpu_file=$3 status=$4 remark=${5:-} seconds cpu
  seconds=$(elapsed "$start")
  cpu=$(cat "$cpu_file")
  rm -f "$cpu_file"
  cpu_total=$(awk -v a="$cpu_total" -v b="$cpu" 'BEGIN { printf "%.1f", a + b }')
  timings+=("$(printf '%7s s %8s s CPU  %s%s' "$seconds" "$cpu" "$name" "$remark")")
  if ((status != 0)); then
    echo "=== $name failed (status $status) after $seconds s" >&2
    exit "$status"
  fi
  echo "=== $name: $seconds s, $cpu s CPU"
}
# phase NAME COMMAND...: runs the command, then prints how long it took and the CPU it used.
phase() {
  local name=$1 start=$EPOCHREALTIME status=0 cpu_file
  shift
  echo "=== $name"
  cpu_file=$(mktemp)
  measured "$cpu_file" "$@" || status=$?
  ended "$name" "$start" "$cpu_file" "$status"
}

# Every test name as ctest and a reader see it, the listed parameter included, fits in 200
# characters.
check_test_names() {
  local binary long
  for binary in "$@"; do
    long=$("$binary" --gtest_list_tests | awk '
      /^[^ ]/ { suite = $0 }
      /^  / { name = suite substr($0, 3); if (length(name) > 200) print length(name) ": " name }')
    if [ -n "$long" ]; then
      echo "$long" >&2
      echo "test names longer than 200 characters in $binary: give the test a name printer" >&2
      return 1
    fi
  done
}

# Both binaries directly and shuffled too: ctest runs each test alone and would hide tests that
# lean on each other.
run_shuffled() {
  local binary
  for binary in zidoduva_tests zidoduva_terminal_tests; do
    "build/$1/$binary" --gtest_shuffle --gtest_brief=1
  done
}

# The suite once more in one pass under the sanitizers: both binaries directly and shuffled, each
# split into shards that run side by side, every test in one shard. Order is what the whole
# shuffled run above checks; here a memory fault that one test leaves for another still shows
# within its shard.
run_sharded() {
  local build=$1 shards=4 binary index pids=() logs=() status=0
  for binary in zidoduva_tests zidoduva_terminal_tests; do
    for ((index = 0; index < shards; ++index)); do
      logs+=("build/$build/$binary.shard$index.log")
      GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index timeout 900 \
        "build/$build/$binary" --gtest_shuffle --gtest_brief=1 >"${logs[-1]}" 2>&1 &
      pids+=($!)
    done
  done
  for index in "${!pids[@]}"; do
    if wait "${pids[$index]}"; then
      grep -h '^\[  PASSED  \]' "${logs[$index]}" | sed "s|^|${logs[$index]}: |"
    else
      cat "${logs[$index]}" >&2
      echo "failed: ${logs[$index]}" >&2
      status=1
    fi
  done
  return "$status"
}

# background NAME COMMAND...: starts a phase whose output goes to a log; `finish NAME` waits for
# it, shows the log and times it like any phase.
declare -A background_pids=() background_starts=()
background() {
  local name=$1
  shift
  echo "=== $name (beside what follows)"
  background_starts[$name]=$EPOCHREALTIME
  setsid bash -c "$(declare -f); measured \"\$@\"" measured "build/$name.cpu" "$@" \
    >"build/$name.log" 2>&1 &
  background_pids[$name]=$!
}
finish() {
  local name=$1 status=0
  wait "${background_pids[$name]}" || status=$?
  unset "background_pids[$name]"
  cat "build/$name.log"
  ended "$name" "${background_starts[$name]}" "build/$name.cpu" "$status" \
    " (beside the phases before it)"
}

configure() {
  cmake --preset "$@" >/dev/null
}

# The tests write their files on a memory file system where there is a roomy one: the many
# syncs of the fault-injection runs cost nothing there, and what the tests check is the same.
own_tmpdir=
if [ -z "${TMPDIR:-}" ] && [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] &&
  (($(df -P -k /dev/shm | awk 'NR == 2 { print $4 }') > 4 * 1024 * 1024)); then
  own_tmpdir=$(mktemp -d /dev/shm/zidoduva-tests.XXXXXX)
  export TMPDIR=$own_tmpdir
fi
# A run that ends early takes its background phase with it.
cleanup() {
  local pid
  for pid in "${background_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  wait
  if [ -n "$own_tmpdir" ]; then rm -rf "$own_tmpdir"; fi
}
trap cleanup EXIT

start=$EPOCHREALTIME
phase "dependencies" scripts/install-deps.sh
phase "layers" scripts/check_layers.sh
phase "format" bash -c "git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror"
# The benchmarks are built in the release tree: the same flags, so the libraries are shared.
phase "release: configure" configure release -DZIDODUVA_BENCH=ON
phase "release: build (with the benchmarks)" cmake --build --preset release
phase "test names" check_test_names build/release/zidoduva_tests build/release/zidoduva_terminal_tests
background clang-tidy scripts/tidy.sh
phase "release: ctest" ctest --preset release --label-exclude portable
phase "release: shuffled" run_shuffled release
# The program and the whole suite over the host layer's POSIX.1-2008 paths, as the other POSIX
# hosts have them: the portable preset is the release tree, which links them a second time from
# its own objects and the few that those paths change (built with the rest above, so its build
# only checks they are current); their binaries are checked for calls only Linux has (a test of
# that suite).
phase "portable: configure" configure portable
phase "portable: build" cmake --build --preset portable
phase "portable: ctest" ctest --preset portable
finish clang-tidy
phase "sanitize: configure" configure sanitize
phase "sanitize: build" cmake --build --preset sanitize
phase "sanitize: shuffled, in shards" run_sharded sanitize
phase "fuzz: build and short run" scripts/fuzz.sh short
phase "web: configure" configure web
phase "web: build" cmake --build --preset web
# The page's KV.DEF is held against build/release's.
phase "web: node suite and the page in Chromium" ctest --preset web
# One wine prefix (build/windows/wineprefix, made once by the tests' fixture). The programs run
# back to back, so one wineserver serves them all: it stays for a few seconds after each.
phase "windows: configure" configure windows
phase "windows: build" cmake --build --preset windows
phase "windows: clang-tidy" scripts/tidy_windows.sh
# The Windows suite mostly waits for wine, so the package phase runs beside it.
windows_suite() {
  ctest --preset windows &&
    build/windows/wine-run.sh build/windows/zidoduva_windows_tests.exe --gtest_shuffle \
      --gtest_brief=1
}
background windows-suite windows_suite
# After the Windows build: the archive's zidoduva.exe is that tree's, already up to date.
phase "package: build, lintian, run" scripts/check_package.sh
finish windows-suite

echo "=== phases"
printf '%s\n' "${timings[@]}"
echo "=== all phases passed in $(elapsed "$start") s, $cpu_total s CPU"
