#!/usr/bin/env bash
# Whole-process comparison on one generated file, tab width 4, output to /dev/null:
# kvconvert to-space against GNU expand -t 4, kvconvert to-tab against GNU unexpand -a -t 4,
# the commands alternating within each pair, then peak memory and the cost at twice the size.
# GNU expand counts bytes, not display columns, so on Shift-JIS text the outputs differ; the
# work is the same.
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

# Runs two commands in turn, ours then GNU's, RUNS times after 2 warm-ups each, and prints the
# mean of each and their ratio. Alternating keeps both under the same machine load.
RUNS=${RUNS:-10}
pair() {  # NAME OURS THEIRS
  python3 - "$1" "$2" "$3" "$RUNS" "$(stat -c %s "$file")" <<'PY'
import shlex, subprocess, sys, time
name, ours, theirs, runs, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
def run(command):
    start = time.perf_counter()
    subprocess.run(shlex.split(command), stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
for _ in range(2):
    run(ours); run(theirs)
times = {ours: [], theirs: []}
for _ in range(runs):
    times[ours].append(run(ours))
    times[theirs].append(run(theirs))
mib = size / 1048576
a = sum(times[ours]) / runs
b = sum(times[theirs]) / runs
print(f"{name:<28} kvconvert {a*1000:8.1f} ms ({mib/a:6.0f} MiB/s)   "
      f"GNU {b*1000:8.1f} ms ({mib/b:5.0f} MiB/s)   kvconvert is {b/a:5.1f}x faster")
PY
}

echo "== $file ($mib MiB, tab width 4, output to /dev/null; mean of $RUNS alternating runs)"
pair "to-space vs expand" "$bin/cli/kvconvert to-space -t 4 $file" "expand -t 4 $file"
pair "to-tab vs unexpand -a" "$bin/cli/kvconvert to-tab -t 4 $file" "unexpand -a -t 4 $file"
pair "to-tab-strict vs unexpand -a" "$bin/cli/kvconvert to-tab-strict -t 4 $file" "unexpand -a -t 4 $file"

echo "== peak memory (maximum resident set size), input $(stat -c %s "$file") bytes"
for cmd in "$bin/cli/kvconvert to-space -t 4" "$bin/cli/kvconvert to-tab -t 4" "expand -t 4" "unexpand -a -t 4"; do
  rss=$( { /usr/bin/time -v $cmd "$file" > /dev/null; } 2>&1 | awk -F: '/Maximum resident/ {print $2}')
  printf '%-36s %8d KiB\n' "$cmd" "$rss"
done

echo "== linear cost: $mib MiB against $((mib * 2)) MiB (fastest of $RUNS alternating runs; a process start costs about 1 ms)"
for mode in to-space to-tab to-tab-strict; do
  python3 - "$mode" "$bin/cli/kvconvert $mode -t 4 $file" "$bin/cli/kvconvert $mode -t 4 $double" "$RUNS" <<'PY'
import shlex, subprocess, sys, time
mode, small, large, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def run(command):
    start = time.perf_counter()
    subprocess.run(shlex.split(command), stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
run(small); run(large)
a = b = float("inf")
for _ in range(runs):
    a = min(a, run(small)); b = min(b, run(large))
print(f"{mode:<14} {a*1000:8.1f} ms -> {b*1000:8.1f} ms  (x{b/a:4.2f} for twice the input)")
PY
done
