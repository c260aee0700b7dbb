#!/usr/bin/env bash
# A large selection through the stand-in editor and KvFilter.kvf under Wine, each filter's result
# compared byte for byte with kvconvert's, with the time and peak memory of each run, and the
# filter call's own time beside the time to allocate and first touch a block of the result's size
# (kvhost --time), which no filter can beat.
#   bash bench/large_selection.sh [MIB]       (default 256; needs the release and windows builds)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
mib=${1:-256}
work=build/bench
mkdir -p "$work"
file="$work/source-$mib.txt"
# Through a part file, so that a failed run never leaves a short text to be reused.
if [ ! -s "$file" ]; then
  build/release/bench/kvgen source "$mib" > "$file.part"
  mv "$file.part" "$file"
fi
export ROOT
source scripts/wine-env.sh
trap 'wineserver -k >/dev/null 2>&1 || true; rm -f "$work"/large.*' EXIT
windowsPath=$(winepath -w "$(realpath "$file")")
passed=0
failed=0
for filter in ToSpace ToTab ToTabStrict; do
  case $filter in ToSpace) mode=to-space ;; ToTab) mode=to-tab ;; ToTabStrict) mode=to-tab-strict ;; esac
  if ! /usr/bin/time -f "%e %M" -o "$work/large.time" \
    wine build/windows/bin/kvhost.exe --time -t 4 "$filter" "$windowsPath" > "$work/large.out" \
    2> "$work/large.err" </dev/null; then
    echo "$filter: kvhost failed: $(tail -c 400 "$work/large.err")"
    failed=$((failed + 1))
    continue
  fi
  read -r seconds peak < "$work/large.time"
  # "kvhost: time: FILTER 123.456 ms; allocating and touching N bytes 45.678 ms"
  call=$(sed -n 's/^kvhost: time: [A-Za-z]* \([0-9.]*\) ms; .*/\1/p' "$work/large.err")
  floor=$(sed -n 's/^kvhost: time: .* bytes \([0-9.]*\) ms.*/\1/p' "$work/large.err")
  if [ -z "$call" ] || [ -z "$floor" ]; then
    verdict="no timing from kvhost --time: $(tail -c 200 "$work/large.err")"
    failed=$((failed + 1))
  elif build/release/cli/kvconvert "$mode" -t 4 "$file" | cmp -s - "$work/large.out"; then
    verdict="identical to kvconvert"
    passed=$((passed + 1))
  else
    verdict="DIFFERS from kvconvert"
    failed=$((failed + 1))
  fi
  printf '%-12s %d MiB in, %d bytes out, %5.2f s, peak %d MiB; call %7.1f ms, allocate+touch %6.1f ms: %s\n' \
    "$filter" "$mib" "$(stat -c %s "$work/large.out")" "$seconds" "$((peak / 1024))" \
    "${call:-0}" "${floor:-0}" "$verdict"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
