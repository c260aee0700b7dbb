#!/usr/bin/env bash
# A source tree rewritten in place and checked: 10,000 generated source files of 1 KiB to 64 KiB
# (sizes spread evenly on a log scale, each cut at a line end), tab width 4.
#   in place:  kvconvert to-space --in-place on all of them (one process, through xargs), against
#              a loop that runs GNU expand into a temporary file and moves it over each file;
#   check:     kvconvert to-space --check on the same tree, against a loop that pipes GNU expand's
#              output into cmp for each file;
# each pair alternating (A B A B ...) on a fresh copy of the tree for every timed run, so both
# meet the same machine load and the same page cache. kvconvert also flushes each new file and
# its directory to the disk (fsync), which the GNU loop does not; the check of the converted tree
# (nothing to change) and a second --in-place on it (nothing written) are timed after.
#   bash bench/tree_bench.sh [FILES]     (default 10000)
#   RUNS=N pairs (default 5); KVF_BUILD=DIR uses that build directory instead of building the
#   release preset.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
files=${1:-10000}
source bench/release_build.sh
release_build kvconvert kvgen
K=$bin/cli/kvconvert
RUNS=${RUNS:-5}
work=$ROOT/build/bench/tree
rm -rf "$work"
mkdir -p "$work"

# The tree: 100 files to a directory, cut from one generated text.
"$bin/bench/kvgen" source $((files * 16 / 1024 + 8)) 7 > "$work/pool.txt"
python3 - "$work/pool.txt" "$work/orig" "$files" <<'PY'
import math, os, random, sys
pool, top, count = open(sys.argv[1], "rb").read(), sys.argv[2], int(sys.argv[3])
rng = random.Random(15)
at = 0
for i in range(count):
    if at + 65536 > len(pool):
        at = 0  # the pool again, from its start
    want = round(1024 * 64 ** rng.random())
    end = pool.find(b"\n", at + want - 1) + 1
    if end - at > 65536:
        end = pool.rfind(b"\n", at, at + 65536) + 1
    folder = os.path.join(top, "d%02d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.c" % i), "wb") as f:
        f.write(pool[at:end])
    at = end
PY
rm "$work/pool.txt"
(cd "$work/orig" && find . -type f | sort > "$work/list")
bytes=$(cd "$work/orig" && du -sb . | cut -f1)
echo "tree: $(wc -l < "$work/list") files, $((bytes / 1048576)) MiB, $(cd "$work/orig" && find . -type f -size -1025c | wc -l) under 1 KiB," \
  "$(cd "$work/orig" && find . -type f -size +65536c | wc -l) over 64 KiB"

ours_in_place() { xargs -d '\n' "$K" to-space -t 4 --in-place < "$work/list"; }
gnu_in_place() {
  local f
  while IFS= read -r f; do
    expand -t 4 "$f" > "$f.expand-tmp" && mv "$f.expand-tmp" "$f"
  done < "$work/list"
}
ours_check() { xargs -d '\n' "$K" to-space -t 4 --check < "$work/list" > /dev/null || [ $? = 123 ]; }
gnu_check() {
  local f
  while IFS= read -r f; do
    expand -t 4 "$f" | cmp -s - "$f" || echo "$f"
  done < "$work/list" > /dev/null
}

# fresh: a new copy of the original tree in run/, the current directory from then on.
fresh() {
  cd "$work"
  rm -rf run
  cp -a orig run
  sync
  cd run
}
# seconds FUNCTION: how long it takes, in seconds.
seconds() {
  local start end
  start=$(date +%s%N)
  "$1"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

# pair NAME OURS THEIRS: RUNS alternating runs of each on fresh trees, after one warm-up each.
pair() {
  local name=$1 a=() b=() i
  fresh && seconds "$2" > /dev/null
  fresh && seconds "$3" > /dev/null
  for ((i = 0; i < RUNS; i++)); do
    fresh && a+=("$(seconds "$2")")
    fresh && b+=("$(seconds "$3")")
  done
  python3 - "$name" "$files" "${a[*]}" "${b[*]}" <<'PY'
import statistics, sys
name, files = sys.argv[1], int(sys.argv[2])
a, b = [float(x) for x in sys.argv[3].split()], [float(x) for x in sys.argv[4].split()]
ratios = [y / x for x, y in zip(a, b)]
def shown(t):
    m = statistics.median(t)
    return f"{m:7.3f} s [{min(t):.3f}-{max(t):.3f}] ({files / m:7.0f} files/s)"
print(f"{name:<10} kvconvert {shown(a)}   GNU loop {shown(b)}   "
      f"kvconvert is {statistics.median(ratios):6.1f}x faster [{min(ratios):.1f}-{max(ratios):.1f}]")
PY
}

echo "== $RUNS alternating pairs on fresh copies of the tree, median [min-max]"
pair "in place" ours_in_place gnu_in_place
pair "check" ours_check gnu_check

# The converted tree: --check finds nothing, and --in-place writes nothing.
fresh
ours_in_place
status=0
xargs -d '\n' "$K" to-space -t 4 --check < "$work/list" > "$work/check.out" || status=$?
[ "$status" = 0 ] && [ ! -s "$work/check.out" ] || { echo "tree_bench.sh: the converted tree is not clean" >&2; exit 1; }
clean_check=() clean_in_place=()
for ((i = 0; i < RUNS; i++)); do
  clean_check+=("$(seconds ours_check)")
  clean_in_place+=("$(seconds ours_in_place)")
done
python3 - "$files" "${clean_check[*]}" "${clean_in_place[*]}" <<'PY'
import statistics, sys
files = int(sys.argv[1])
for name, runs in (("--check", sys.argv[2]), ("--in-place", sys.argv[3])):
    t = [float(x) for x in runs.split()]
    m = statistics.median(t)
    print(f"converted tree, {name:<10} {m:7.3f} s [{min(t):.3f}-{max(t):.3f}] ({files / m:7.0f} files/s)")
PY
cd "$ROOT"
rm -rf "$work/run"
