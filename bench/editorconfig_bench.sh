#!/usr/bin/env bash
# EditorConfig resolution per file: the resolver in memory (editorconfig_bench: 100,000 paths,
# an eleven-section .editorconfig at the root and two below it), then the same tree on disk
# with FILES of its paths given to one run of each command: `kvconvert editorconfig` and the
# core's own `editorconfig` (Debian's package), alternating A B A B, median and spread.
#   bash bench/editorconfig_bench.sh [FILES]    (default 5000)
#   RUNS=N pairs (default 5); KVF_BUILD=DIR uses that build directory instead of the release one.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
files=${1:-5000}
RUNS=${RUNS:-5}
source bench/release_build.sh
release_build kvconvert editorconfig_bench
"$bin/bench/editorconfig_bench"

work=$ROOT/build/bench/editorconfig
rm -rf "$work"
mkdir -p "$work"
"$bin/bench/editorconfig_bench" --tree "$work/tree" "$files" > "$work/paths"
mapfile -t paths < "$work/paths"

# Nanoseconds per file of one run of "$@" over all the paths; the output is kept for comparing.
per_file() {
  local out=$1
  shift
  local start end
  start=$(date +%s%N)
  "$@" "${paths[@]}" > "$out"
  end=$(date +%s%N)
  echo $(((end - start) / files))
}
kv=()
core=()
for _ in $(seq "$RUNS"); do
  kv+=("$(per_file "$work/kvconvert.out" "$bin/cli/kvconvert" editorconfig)")
  if command -v editorconfig >/dev/null; then
    core+=("$(per_file "$work/core.out" editorconfig)")
  fi
done
summary() {
  sort -n | awk '{v[NR] = $1} END {printf "median %d ns, min %d ns, max %d ns", v[int((NR + 1) / 2)], v[1], v[NR]}'
}
echo "commands over $files files of the tree, $RUNS runs each, per file (process start included):"
echo "  kvconvert editorconfig: $(printf '%s\n' "${kv[@]}" | summary)"
if [ ${#core[@]} -gt 0 ]; then
  echo "  editorconfig (core):    $(printf '%s\n' "${core[@]}" | summary)"
  if cmp -s "$work/kvconvert.out" "$work/core.out"; then
    echo "  the same properties printed for every file"
  else
    echo "  the outputs differ: diff $work/kvconvert.out $work/core.out"
  fi
fi
