#!/usr/bin/env bash
# Installs what is missing, builds KvFilter.kvf and the stand-in editor, and applies a filter to
# a file through the real library under Wine, the way the editor does.
#   bash scripts/run.sh [FILTER] [FILE] [kvhost options...]
# FILTER: ToSpace (default), ToTab or ToTabStrict. FILE defaults to samples/sample.c.
# Options go to kvhost, e.g. -t 8 -c 2 -p 932; "bash scripts/run.sh --help" shows them all.
#   bash scripts/run.sh --window [FILE] [kvpad options...]
# opens FILE (default samples/sample.c) in kvpad, the windowed stand-in editor, on the user's
# display; without one it runs on a virtual display and leaves a picture in build/run/kvpad.png.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

if [ "${1:-}" = "--window" ]; then
  file=${2:-samples/sample.c}
  shift $(( $# > 2 ? 2 : $# ))
  if [ ! -r "$file" ]; then
    echo "run: cannot read $file" >&2
    exit 3
  fi
  bash scripts/setup.sh >&2
  bash scripts/build.sh windows >/dev/null
  if [ -n "${DISPLAY:-}" ]; then
    source scripts/wine-env.sh
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    wine build/windows/bin/kvpad.exe "$@" "$(winepath -w "$(realpath "$file")")"
  else
    mkdir -p build/run
    bash scripts/kvpad_shot.sh build/windows build/run/kvpad.png "$file" "$@"
    echo "run: no display (DISPLAY is not set), so kvpad ran on a virtual one; its picture is" \
      "build/run/kvpad.png" >&2
  fi
  exit 0
fi

filter=${1:-ToSpace}
file=${2:-samples/sample.c}
shift $(( $# > 2 ? 2 : $# )) || true

bash scripts/setup.sh >&2
bash scripts/build.sh windows >/dev/null
source scripts/wine-env.sh
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
bin="$ROOT/build/windows/bin"

if [ "$filter" = "--help" ] || [ "$filter" = "-h" ] || [ "$filter" = "--list" ]; then
  wine "$bin/kvhost.exe" "$filter"
  exit 0
fi
if [ ! -r "$file" ]; then
  echo "run: cannot read $file" >&2
  exit 3
fi

mkdir -p build/run
out="build/run/$(basename "$file").$filter"
wine "$bin/kvhost.exe" --trace "$@" "$filter" "$(winepath -w "$(realpath "$file")")" > "$out"
echo "== $filter of $file, written to $out; shown decoded from Shift-JIS:" >&2
iconv -f CP932 -t UTF-8 "$out" 2>/dev/null || cat "$out"
echo "== the same with each tab shown as →:" >&2
iconv -f CP932 -t UTF-8 "$out" 2>/dev/null | sed 's/\t/→/g' || true
