#!/usr/bin/env bash
# Takes the README's pictures of kvpad: the sample with a selection that starts inside a run of
# spaces in mid-line, before and after ToTabStrict. Builds the Windows preset first unless a
# build folder is given.
#   bash scripts/screenshots.sh [BUILD-DIR]
# Writes docs/kvpad-before.png and docs/kvpad-after.png.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

if [ $# -ge 1 ]; then
  build=$1
else
  bash scripts/setup.sh >&2
  bash scripts/build.sh windows >/dev/null
  build=build/windows
fi
sample=samples/sample.c
offset() { LC_ALL=C grep -boa -F -- "$1" "$sample" | head -n 1 | cut -d: -f1; }
# From the second of the six spaces after "count = 3;" to just before the "0;" of "return  0;".
start=$(( $(offset ';      /*') + 2 ))
end=$(offset '0;')
mkdir -p docs
bash scripts/kvpad_shot.sh "$build" docs/kvpad-before.png "$sample" --language en \
  --select "$start:$end"
bash scripts/kvpad_shot.sh "$build" docs/kvpad-after.png "$sample" --language en \
  --select "$start:$end" --apply ToTabStrict
echo "screenshots: docs/kvpad-before.png docs/kvpad-after.png (bytes $start to $end, ToTabStrict)"
