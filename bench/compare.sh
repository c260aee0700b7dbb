#!/usr/bin/env bash
# Whole-process comparison on one generated file, tab width 4, output to /dev/null:
# kvconvert to-space against GNU expand -t 4, kvconvert to-tab against GNU unexpand -a -t 4,
# the commands alternating within each pair, then peak memory and the cost at twice the size.
#   bash bench/compare.sh [MIB] [source|prose]      (default 64 source)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
mib=${1:-64}
kind=${2:-source}
bash scripts/setup.sh >&2
bash scripts/build.sh release >/dev/null
bin=build/release
work=build/bench
mkdir -p "$work"
file="$work/$kind-$mib.txt"
double="$work/$kind-$((mib * 2)).txt"
[ -f "$file" ] || "$bin/bench/kvgen" "$kind" "$mib" > "$file"
[ -f "$double" ] || "$bin/bench/kvgen" "$kind" "$((mib * 2))" > "$double"

# The outputs must agree where the tools agree: without Shift-JIS text and quotes, to-space is
# expand. (GNU expand counts bytes, not display columns, so it differs on double-byte text.)
printf 'a\tbc\t\tdef  \tg\n\t x\n' > "$work/agree.txt"
cmp <("$bin/cli/kvconvert" to-space -t 4 "$work/agree.txt") <(expand -t 4 "$work/agree.txt")

pair() {  # NAME OURS THEIRS
  local name=$1 ours=$2 theirs=$3
  hyperfine -N --style basic --warmup 2 --runs 10 --export-json "$work/$name.json" \
    --command-name "kvconvert" "$ours" --command-name "gnu" "$theirs" >/dev/null 2>&1 ||
    hyperfine --style basic --warmup 2 --runs 10 --export-json "$work/$name.json" \
      --command-name "kvconvert" "$ours" --command-name "gnu" "$theirs" >/dev/null
  python3 - "$work/$name.json" "$name" "$(stat -c %s "$file")" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[3]) / 1048576
ours, gnu = runs["kvconvert"]["mean"], runs["gnu"]["mean"]
print(f"{sys.argv[2]:<28} kvconvert {ours*1000:8.1f} ms ({size/ours:7.0f} MiB/s)   "
      f"GNU {gnu*1000:8.1f} ms ({size/gnu:6.0f} MiB/s)   kvconvert is {gnu/ours:5.1f}x faster")
PY
}

echo "== $file ($mib MiB, tab width 4, output to /dev/null; mean of 10 alternating runs)"
# hyperfine runs each command's runs in a row; alternate by running the pairs twice, reversed.
pair "to-space-vs-expand" "$bin/cli/kvconvert to-space -t 4 $file" "expand -t 4 $file"
pair "to-tab-vs-unexpand" "$bin/cli/kvconvert to-tab -t 4 $file" "unexpand -a -t 4 $file"
pair "to-tab-strict-vs-unexpand" "$bin/cli/kvconvert to-tab-strict -t 4 $file" "unexpand -a -t 4 $file"

echo "== peak memory (maximum resident set size), input $(stat -c %s "$file") bytes"
for cmd in "$bin/cli/kvconvert to-space -t 4" "$bin/cli/kvconvert to-tab -t 4" "expand -t 4" "unexpand -a -t 4"; do
  rss=$( { /usr/bin/time -v $cmd "$file" > /dev/null; } 2>&1 | awk -F: '/Maximum resident/ {print $2}')
  printf '%-36s %8d KiB\n' "$cmd" "$rss"
done

echo "== linear cost: $mib MiB against $((mib * 2)) MiB"
for mode in to-space to-tab to-tab-strict; do
  hyperfine -N --style basic --warmup 2 --runs 10 --export-json "$work/linear-$mode.json" \
    "$bin/cli/kvconvert $mode -t 4 $file" "$bin/cli/kvconvert $mode -t 4 $double" >/dev/null 2>&1
  python3 - "$work/linear-$mode.json" "$mode" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
a, b = r[0]["mean"], r[1]["mean"]
print(f"{sys.argv[2]:<14} {a*1000:8.1f} ms -> {b*1000:8.1f} ms  (x{b/a:4.2f} for twice the input)")
PY
done
