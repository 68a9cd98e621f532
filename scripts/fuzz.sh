#!/usr/bin/env bash
# Runs every fuzz target: `short` (a few seconds each, part of the test command) or `long`
# (FUZZ_SECONDS each, default 300). The checked-in seed corpora are read, never written: new
# inputs go to a scratch corpus under the build tree. The targets run side by side, one a core,
# each for its full time.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-short}"
case "$mode" in
  short) seconds="${FUZZ_SECONDS:-4}" ;;
  long) seconds="${FUZZ_SECONDS:-300}" ;;
  *) echo "usage: scripts/fuzz.sh [short|long]" >&2; exit 2 ;;
esac
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# One target's run, its log in build/fuzz; the status is libFuzzer's.
fuzz_one() {
  local target=$1
  local scratch="build/fuzz/corpus/$target"
  mkdir -p "$scratch"
  build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/$target-" "$scratch" \
    "fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1
}

targets=()
for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
cores=$(nproc)
declare -A running=()  # pid -> target
declare -A statuses=()
# Waits for any one run to end and keeps its status.
reap() {
  local pid status=0
  wait -n -p pid || status=$?
  statuses[${running[$pid]}]=$status
  unset "running[$pid]"
}
for target in "${targets[@]}"; do
  while ((${#running[@]} >= cores)); do reap; done
  fuzz_one "$target" &
  running[$!]=$target
done
while ((${#running[@]} > 0)); do reap; done

failed=0
for target in "${targets[@]}"; do
  log="build/fuzz/$target.log"
  echo "fuzz_$target: ${seconds}s"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY)' "$log" || true
  if [ "${statuses[$target]}" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz_$target found a fault (status ${statuses[$target]}); the input is in build/fuzz" >&2
    failed=1
  fi
done
exit "$failed"
