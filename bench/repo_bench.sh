#!/usr/bin/env bash
# kvconvert indent on a generated git repository of 100,000 files (about 1 GB: C, Python,
# Makefiles, Markdown, text, some binaries; 10% with indentation to change), with an .editorconfig
# of eleven sections at the root and a few more in subdirectories. Prints, each pair alternating
# so that both meet the same load and the same page cache (warm):
#   check:     kvconvert indent --check . with -j 1 and with every processor; the time spent
#              resolving .editorconfig settings (KVCONVERT_RESOLVE_TIME);
#   in place:  kvconvert indent --in-place . on a fresh copy of the tree, -j 1 and every
#              processor (each changed file flushed to the disk before its rename);
#   tidy:      kvconvert tidy --check . (every property) with every processor and with -j 1,
#              beside indent --check . in the same rounds;
#   before:    with KVF_BEFORE=PROGRAM (an earlier kvconvert), its indent --check . beside
#              this one's, alternating;
#   reference: the same check done the old way, one mode for all files
#              (git ls-files -z | xargs -0 kvconvert to-space -i --check -j 1), and Debian's
#              editorconfig command's cost per file (1,000 files in one call).
# Each check's summary lines say what was left as it was for safety, by reason.
#   bash bench/repo_bench.sh [FILES]    (default 100000; the tree goes under ${TMPDIR:-/tmp})
#   RUNS=N check pairs (default 5), IN_PLACE_RUNS=N in-place pairs (default 3); KVF_BUILD=DIR
#   uses that build directory instead of building the release preset; KVF_BENCH_TREE=DIR makes the
#   tree there once and keeps it for the next runs.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
files=${1:-100000}
source bench/release_build.sh
release_build kvconvert
K=$bin/cli/kvconvert
RUNS=${RUNS:-5}
IN_PLACE_RUNS=${IN_PLACE_RUNS:-3}
cpus=$(nproc)
if [ -n "${KVF_BENCH_TREE:-}" ]; then
  work=$KVF_BENCH_TREE  # kept, and its tree made only once
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/kvconvert-repo-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
tree=$work/orig

# The tree: 1,000 directories of 100 files below 20 top directories.
[ -d "$tree/.git" ] || python3 - "$tree" "$files" <<'PY'
import os, random, sys
top, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20)
words = "alpha beta gamma delta value index count buffer result table entry state width".split()

def lines(indent, n):
    out = []
    depth = 0
    for _ in range(n):
        depth = max(0, min(4, depth + rng.choice((-1, 0, 0, 1))))
        text = " ".join(rng.choice(words) for _ in range(rng.randint(2, 9)))
        out.append(indent * depth + text + "\n")
    return "".join(out).encode()

# For each kind: text indented as its .editorconfig wants, and text indented the other way.
kinds = {  # name pattern, share, right indent, wrong indent
    "c": ("f%d.c", 40, "\t", "        "),
    "py": ("f%d.py", 30, "    ", "\t"),
    "mk": ("Makefile.%d.mk", 5, "\t", "    "),
    "md": ("f%d.md", 12, "  ", "\t"),
    "txt": ("f%d.txt", 8, "\t", "  "),   # indent_style unset: left alone
}
pool = {k: (lines(v[2], 40000), lines(v[3], 40000)) for k, v in kinds.items()}
table = [k for k, v in kinds.items() for _ in range(v[1])]

def cut(text, size):
    start = rng.randrange(0, len(text) - size - 4096)
    start = text.index(b"\n", start) + 1
    end = text.index(b"\n", start + size) + 1
    return text[start:end]

for i in range(count):
    folder = os.path.join(top, "p%02d" % (i % 20), "d%03d" % (i // 100 % 50))
    os.makedirs(folder, exist_ok=True)
    size = min(int(rng.expovariate(1 / 10000)) + 200, 200000)
    if i % 20 == 19:  # 5% binaries: a NUL among the first bytes
        data = b"\x7fELF\0\1\2" + os.urandom(size)
        name = "f%d.bin" % i
    else:
        kind = table[i % len(table)]
        right, wrong = pool[kind]
        data = cut(wrong if rng.random() < 0.1 else right, size)
        name = kinds[kind][0] % i
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)

with open(os.path.join(top, ".editorconfig"), "w") as f:
    f.write("""# the project's conventions
root = true

[*]
end_of_line = lf
insert_final_newline = true
trim_trailing_whitespace = true
charset = utf-8
max_line_length = 120

[*.{c,h}]
indent_style = tab
tab_width = 8

[*.py]
indent_style = space
indent_size = 4

[{Makefile,*.mk}]
indent_style = tab

[*.md]
indent_style = space
indent_size = 2
trim_trailing_whitespace = false

[*.{json,yml,yaml}]
indent_style = space
indent_size = 2

[*.txt]
indent_style = unset

[docs/**]
indent_size = 4

[{vendor,third_party}/**]
indent_style = unset

[*.bin]
charset = unset

[p1[0-9]/d0[0-4][0-9]/*.py]
max_line_length = 100
""")
for sub, text in (("p03", "[*.py]\nindent_size = 4\n"), ("p07", "[*.c]\ntab_width = 8\n"),
                  ("p11/d001", "[*]\ncharset = utf-8\n"), ("p15", "[*.md]\nindent_size = 2\n")):
    with open(os.path.join(top, sub, ".editorconfig"), "w") as f:
        f.write(text)
PY
[ -d "$tree/.git" ] || (cd "$tree" && git init -q && git -c core.compression=0 -c core.looseCompression=0 add -A &&
  git -c user.name=bench -c user.email=bench@example.com commit -qm tree)
bytes=$(cd "$tree" && git ls-files -z | du -cb --files0-from=- | tail -n 1 | cut -f1)
echo "tree: $(cd "$tree" && git ls-files | wc -l) files, $((bytes / 1048576)) MiB, $cpus processors"

# seconds COMMAND...: the wall time of one run, in seconds; its output thrown away.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk "BEGIN { print $end - $start }"
}
# stats NAME TIMES...: the median and the spread.
stats() {
  python3 - "$@" <<'PY'
import statistics, sys
name, times = sys.argv[1], sorted(float(t) for t in sys.argv[2:])
print(f"{name}: median {statistics.median(times):.3f} s (min {times[0]:.3f}, max {times[-1]:.3f}, {len(times)} runs)")
PY
}

check() { (cd "$tree" && "$K" indent --check -q -j "$1" .); }
old_way() { (cd "$tree" && git ls-files -z | xargs -0 "$K" to-space -i --check -j 1); }
check 1 > /dev/null || true  # the page cache warm
one=() all=() old=()
for _ in $(seq "$RUNS"); do
  one+=("$(seconds check 1)")
  all+=("$(seconds check "$cpus")")
  old+=("$(seconds old_way)")
done
echo "== check"
stats "kvconvert indent --check . -j 1" "${one[@]}"
stats "kvconvert indent --check . -j $cpus" "${all[@]}"
stats "git ls-files -z | xargs -0 kvconvert to-space -i --check -j 1" "${old[@]}"
(cd "$tree" && "$K" indent --check -j "$cpus" . > /dev/null 2> "$work/summary") || true
grep '^kvconvert: [0-9]* files' "$work/summary" || true
grep 'left as they are' "$work/summary" || true
python3 -c "import statistics as s,sys; a,b=s.median(map(float,sys.argv[1].split())),s.median(map(float,sys.argv[2].split())); print(f'speed-up with {sys.argv[3]} processors: {a/b:.1f}x')" \
  "${one[*]}" "${all[*]}" "$cpus"
resolved=$(cd "$tree" && KVCONVERT_RESOLVE_TIME=1 "$K" indent --check -q -j "$cpus" . 2>&1 >/dev/null | tail -n 1 || true)
echo "$resolved"
python3 -c "import re,sys; m=re.search(r'(\d+) us for (\d+) files', sys.argv[1]); print(f'resolving: {int(m[1])/int(m[2]):.2f} us per file')" "$resolved"

# tidy with every property the tree's .editorconfig sets, beside indent, alternating.
tidy() { (cd "$tree" && "$K" tidy --check -q -j "$1" .); }
indent_all=() tidy_all=() tidy_one=()
for _ in $(seq "$RUNS"); do
  indent_all+=("$(seconds check "$cpus")")
  tidy_all+=("$(seconds tidy "$cpus")")
  tidy_one+=("$(seconds tidy 1)")
done
echo "== tidy"
stats "kvconvert indent --check . -j $cpus" "${indent_all[@]}"
stats "kvconvert tidy --check . -j $cpus" "${tidy_all[@]}"
stats "kvconvert tidy --check . -j 1" "${tidy_one[@]}"
python3 -c "import statistics as s,sys; i,a,b=(s.median(map(float,x.split())) for x in sys.argv[1:4]); print(f'tidy against indent: {a/i:.2f} times as long; tidy speed-up with {sys.argv[4]} processors: {b/a:.1f}x')" \
  "${indent_all[*]}" "${tidy_all[*]}" "${tidy_one[*]}" "$cpus"
(cd "$tree" && "$K" tidy --check -j "$cpus" . 2>&1 >/dev/null | grep -v '^kvconvert: [^0-9]') || true

if [ -n "${KVF_BEFORE:-}" ]; then
  before() { (cd "$tree" && "$KVF_BEFORE" indent --check -q -j "$1" .); }
  now_all=() before_all=() now_one=() before_one=()
  for _ in $(seq "$RUNS"); do
    before_all+=("$(seconds before "$cpus")")
    now_all+=("$(seconds check "$cpus")")
    before_one+=("$(seconds before 1)")
    now_one+=("$(seconds check 1)")
  done
  echo "== against $KVF_BEFORE"
  stats "before: indent --check . -j $cpus" "${before_all[@]}"
  stats "now:    indent --check . -j $cpus" "${now_all[@]}"
  stats "before: indent --check . -j 1" "${before_one[@]}"
  stats "now:    indent --check . -j 1" "${now_one[@]}"
  python3 -c "import statistics as s,sys; a,b,c,d=(s.median(map(float,x.split())) for x in sys.argv[1:5]); print(f'now against before: {b/a:.2f} times as long with every processor, {d/c:.2f} with -j 1')" \
    "${before_all[*]}" "${now_all[*]}" "${before_one[*]}" "${now_one[*]}"
fi

# Debian's editorconfig command on 1,000 of the files in one call.
if command -v editorconfig > /dev/null; then
  (cd "$tree" && git ls-files | sed -n "1,1000s|^|$tree/|p") > "$work/sample"
  mapfile -t sample < "$work/sample"
  ec=()
  for _ in 1 2 3; do ec+=("$(seconds editorconfig "${sample[@]}")"); done
  python3 -c "import statistics as s,sys; t=sorted(map(float,sys.argv[1:])); print(f'editorconfig (Debian) per file: {s.median(t)*1e6/1000:.1f} us (min {t[0]*1e3:.1f}, max {t[-1]*1e3:.1f})')" "${ec[@]}"
fi

# --in-place on a fresh copy each time: the working files copied, git's objects linked.
fresh() {
  rm -rf "$work/copy"
  mkdir "$work/copy"
  cp -al "$tree/.git" "$work/copy/.git"
  (cd "$tree" && tar --exclude=./.git -cf - .) | (cd "$work/copy" && tar -xf -)
  sync
}
in_place() { (cd "$work/copy" && "$K" indent --in-place -q -j "$1" .); }
if [ "$IN_PLACE_RUNS" -gt 0 ]; then
  ip_one=() ip_all=()
  for _ in $(seq "$IN_PLACE_RUNS"); do
    fresh
    ip_one+=("$(seconds in_place 1)")
    fresh
    ip_all+=("$(seconds in_place "$cpus")")
  done
  (cd "$work/copy" && "$K" indent --check -j "$cpus" . 2>&1 >/dev/null | tail -n 1) || true
  echo "== in place (fresh copy, every changed file flushed before its rename)"
  stats "kvconvert indent --in-place . -j 1" "${ip_one[@]}"
  stats "kvconvert indent --in-place . -j $cpus" "${ip_all[@]}"
  python3 -c "import statistics as s,sys; a,b=s.median(map(float,sys.argv[1].split())),s.median(map(float,sys.argv[2].split())); print(f'speed-up with {sys.argv[3]} processors: {a/b:.1f}x')" \
    "${ip_one[*]}" "${ip_all[*]}" "$cpus"
fi
