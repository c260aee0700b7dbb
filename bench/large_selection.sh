#!/usr/bin/env bash
# A large selection through the stand-in editor and KvFilter.kvf under Wine, each filter's result
# compared byte for byte with kvconvert's, with the time and peak memory of each run.
#   bash bench/large_selection.sh [MIB]       (default 256; needs the release and windows builds)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
mib=${1:-256}
work=build/bench
mkdir -p "$work"
file="$work/source-$mib.txt"
[ -f "$file" ] || build/release/bench/kvgen source "$mib" > "$file"
export ROOT
source scripts/wine-env.sh
trap 'wineserver -k >/dev/null 2>&1 || true; rm -f "$work"/large.*' EXIT
windowsPath=$(winepath -w "$(realpath "$file")")
status=0
for filter in ToSpace ToTab ToTabStrict; do
  case $filter in ToSpace) mode=to-space ;; ToTab) mode=to-tab ;; ToTabStrict) mode=to-tab-strict ;; esac
  /usr/bin/time -f "%e %M" -o "$work/large.time" \
    wine build/windows/bin/kvhost.exe -t 4 "$filter" "$windowsPath" > "$work/large.out" </dev/null
  read -r seconds peak < "$work/large.time"
  if build/release/cli/kvconvert "$mode" -t 4 "$file" | cmp -s - "$work/large.out"; then
    verdict="identical to kvconvert"
  else
    verdict="DIFFERS from kvconvert"
    status=1
  fi
  printf '%-12s %d MiB in, %d bytes out, %5.2f s, peak %d MiB: %s\n' "$filter" "$mib" \
    "$(stat -c %s "$work/large.out")" "$seconds" "$((peak / 1024))" "$verdict"
done
exit $status
