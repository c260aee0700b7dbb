#!/usr/bin/env bash
# Regenerates engine/utf8_width.inc from the installed utf8proc (libutf8proc-dev), with the host
# compiler. Run it after a utf8proc update; the native test utf8_width_table_current says when.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++20 -O1 -Wall -Wextra -Werror "$ROOT/scripts/utf8_width_gen.cpp" \
  -lutf8proc -o "$tmp/utf8_width_gen"
"$tmp/utf8_width_gen" > "$tmp/utf8_width.inc"
mv "$tmp/utf8_width.inc" "$ROOT/engine/utf8_width.inc"
echo "engine/utf8_width.inc: Unicode $(sed -n 's/.*VERSION\[\] = "\(.*\)";/\1/p' "$ROOT/engine/utf8_width.inc")"
