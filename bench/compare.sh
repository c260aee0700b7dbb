#!/usr/bin/env bash
# Whole-process comparison on generated files: kvconvert to-space against GNU expand -t W,
# kvconvert to-tab and to-tab-strict against GNU unexpand -a -t W (output to /dev/null), and each
# mode against `cat` of the same file (output read through a pipe, as a pipeline reads it), the
# two commands of each pair alternating (A B A B ...) so both meet the same machine load; then
# peak memory and the cost at twice the size. Tab width 8 for tab-separated data, 4 for the
# others. GNU expand counts bytes, not display columns, so on Shift-JIS text the outputs differ;
# the work is the same.
# utf8 is the sjis text in UTF-8, converted with -p utf-8 (and, beside it, prose with -p utf-8
# against -p 932: the cost of the UTF-8 mode on ASCII).
#   bash bench/compare.sh [MIB] [source|prose|tsv|sjis|dense-tsv|spaced-prose|aligned-source|
#                                log-tsv|novel|utf8|all]
#                                                                   (default 64 source)
#   RUNS=N pairs per comparison (default 10); KVF_BUILD=DIR uses that build directory instead
#   of building the release preset; KVF_BEFORE=PATH also times each mode against another
#   kvconvert (an earlier release, say), output through a pipe.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
mib=${1:-64}
which=${2:-source}
case "$which" in
  source | prose | tsv | sjis | dense-tsv | spaced-prose | aligned-source | log-tsv | novel | utf8)
    kinds=$which
    ;;
  all) kinds="source prose tsv sjis dense-tsv spaced-prose aligned-source log-tsv novel utf8" ;;
  *)
    echo "compare.sh: unknown text kind '$which'" \
      "(source, prose, tsv, sjis, dense-tsv, spaced-prose, aligned-source, log-tsv, novel, utf8" \
      "or all)" >&2
    exit 2
    ;;
esac
source bench/release_build.sh
release_build kvconvert kvgen
work=build/bench
mkdir -p "$work"

# The outputs must agree where the tools agree: without Shift-JIS text and quotes, to-space is
# expand, at both widths used here.
printf 'a\tbc\t\tdef  \tg\n\t x\n12\t345678\t9\n' > "$work/agree.txt"
for w in 4 8; do
  cmp <("$bin/cli/kvconvert" to-space -t "$w" "$work/agree.txt") <(expand -t "$w" "$work/agree.txt")
done

RUNS=${RUNS:-10}

# Runs two commands in turn, ours then the other, RUNS times after 2 warm-ups each; prints the
# median time of each with its range and the median of the pairwise ratios with theirs. With
# SINK=pipe each command's output is read through a pipe, else it goes to /dev/null.
pair() {  # NAME OURS THEIRS FILE [OUR-LABEL THEIR-LABEL]
  python3 - "$1" "$2" "$3" "$RUNS" "$(stat -c %s "$4")" "${5:-kvconvert}" "${6:-GNU}" "${SINK:-null}" <<'PY'
import shlex, statistics, subprocess, sys, time
name, ours, theirs, runs, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
label_a, label_b, sink = sys.argv[6], sys.argv[7], sys.argv[8]
buffer = bytearray(1 << 20)
def run(command):
    start = time.perf_counter()
    if sink == "pipe":
        process = subprocess.Popen(shlex.split(command), stdout=subprocess.PIPE)
        while process.stdout.readinto(buffer):
            pass
        if process.wait() != 0:
            raise SystemExit(f"{command}: exit status {process.returncode}")
    else:
        subprocess.run(shlex.split(command), stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
for _ in range(2):
    run(ours); run(theirs)
a, b = [], []
for _ in range(runs):
    a.append(run(ours))
    b.append(run(theirs))
ratios = [y / x for x, y in zip(a, b)]
mib = size / 1048576
def shown(times):
    m = statistics.median(times)
    return f"{m*1000:7.1f} ms [{min(times)*1000:.1f}-{max(times)*1000:.1f}] ({mib/m:5.0f} MiB/s)"
if label_b in ("cat", "before"):
    # Against cat or an earlier build the question is how many times as long ours takes.
    slower = [x / y for x, y in zip(a, b)]
    verdict = (f"{label_a} takes {statistics.median(slower):5.2f}x the time "
               f"[{min(slower):.2f}-{max(slower):.2f}]")
else:
    verdict = (f"{label_a} is {statistics.median(ratios):5.2f}x faster "
               f"[{min(ratios):.2f}-{max(ratios):.2f}]")
print(f"{name:<34} {label_a} {shown(a)}   {label_b} {shown(b)}   {verdict}")
PY
}

# The text of KIND and SIZE MiB in FILE, made once: utf8 is the sjis text recoded.
make_text() {  # KIND MIB FILE
  [ -s "$3" ] && return
  if [ "$1" = utf8 ]; then
    "$bin/bench/kvgen" sjis "$2" | iconv -f CP932 -t UTF-8 > "$3"
  else
    "$bin/bench/kvgen" "$1" "$2" > "$3"
  fi
}

compare() {  # KIND
  local kind=$1 w=4 k="$bin/cli/kvconvert"
  case $kind in tsv | dense-tsv | log-tsv) w=8 ;; esac
  [ "$kind" = utf8 ] && k="$bin/cli/kvconvert -p utf-8"
  local file="$work/$kind-$mib.txt"
  local double="$work/$kind-$((mib * 2)).txt"
  make_text "$kind" "$mib" "$file"
  make_text "$kind" "$((mib * 2))" "$double"

  echo "== $file ($mib MiB, tab width $w, output to /dev/null; median [min-max] of $RUNS alternating pairs)"
  pair "to-space vs expand -t $w" "$k to-space -t $w $file" "expand -t $w $file" "$file"
  pair "to-tab vs unexpand -a -t $w" "$k to-tab -t $w $file" "unexpand -a -t $w $file" "$file"
  pair "to-tab-strict vs unexpand -a -t $w" "$k to-tab-strict -t $w $file" "unexpand -a -t $w $file" "$file"
  echo "== $file against cat (output read through a pipe)"
  for mode in to-space to-tab to-tab-strict; do
    SINK=pipe pair "$mode vs cat" "$k $mode -t $w $file" "cat $file" "$file" kvconvert cat
  done
  if [ -n "${KVF_BEFORE:-}" ]; then
    local before=$KVF_BEFORE
    [ "$kind" = utf8 ] && before="$KVF_BEFORE -p utf-8"
    echo "== $file against $KVF_BEFORE (output read through a pipe)"
    for mode in to-space to-tab to-tab-strict; do
      SINK=pipe pair "$mode vs before" "$k $mode -t $w $file" "$before $mode -t $w $file" "$file" \
        kvconvert before
    done
  fi
  if [ "$kind" = utf8 ]; then
    local prose="$work/prose-$mib.txt"
    make_text prose "$mib" "$prose"
    echo "== $prose, ASCII: -p utf-8 against -p 932"
    for mode in to-space to-tab; do
      pair "$mode -p utf-8 vs -p 932" "$k $mode -t 4 $prose" "$bin/cli/kvconvert $mode -p 932 -t 4 $prose" \
        "$prose" "utf-8" "932"
    done
  fi

  echo "== peak memory (maximum resident set size), input $(stat -c %s "$file") bytes"
  for cmd in "$k to-space -t $w" "$k to-tab -t $w" "expand -t $w" "unexpand -a -t $w"; do
    rss=$( { /usr/bin/time -v $cmd "$file" > /dev/null; } 2>&1 | awk -F: '/Maximum resident/ {print $2}')
    printf '%-44s %8d KiB\n' "$cmd" "$rss"
  done

  echo "== linear cost: $mib MiB against $((mib * 2)) MiB (fastest of $RUNS alternating runs; a process start costs about 1 ms)"
  for mode in to-space to-tab to-tab-strict; do
    python3 - "$mode" "$k $mode -t $w $file" "$k $mode -t $w $double" "$RUNS" <<'PY'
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
}

for kind in $kinds; do
  compare "$kind"
done
