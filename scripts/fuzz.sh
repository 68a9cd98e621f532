#!/usr/bin/env bash
# Runs every fuzz target: `short` (a few seconds each, part of the test command) or `long`
# (FUZZ_SECONDS each, default 300). The checked-in seed corpora are read, never written: new
# inputs go to a scratch corpus under the build tree.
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
for target in convert line_editor key_decoder scripted_run fat_image; do
  scratch="build/fuzz/corpus/$target"
  mkdir -p "$scratch"
  echo "fuzz_$target: ${seconds}s"
  log="build/fuzz/$target.log"
  status=0
  build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/ "$scratch" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY)' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz_$target found a fault (status $status); the input is in build/fuzz" >&2
    exit 1
  fi
done
