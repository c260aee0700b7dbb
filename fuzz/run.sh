#!/usr/bin/env bash
# Runs each fuzz target for SECONDS (default 60) from the checked-in seeds, keeping what it finds
# in build/fuzz/corpus-*. Needs the fuzz preset built (scripts/build.sh fuzz).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
for target in expand compress paths lists editorconfig rules; do
  work="$ROOT/build/fuzz/corpus-$target"
  mkdir -p "$work"
  echo "fuzz_$target: ${seconds}s"
  "$ROOT/build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$ROOT/build/fuzz/crash-$target-" \
    "$work" "$ROOT/fuzz/corpus/$target" 2>&1 | grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==|SUMMARY|artifact)' || true
  # libFuzzer exits non-zero on a finding; the pipe above hides it, so look for the artifact.
  if ls "$ROOT"/build/fuzz/crash-"$target"-* >/dev/null 2>&1; then
    echo "fuzz_$target found a failing input:" "$ROOT"/build/fuzz/crash-"$target"-*
    exit 1
  fi
done
