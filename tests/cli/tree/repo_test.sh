#!/usr/bin/env bash
# kvconvert on a whole repository: a small git work tree built here (ignored files, an untracked
# file, a binary file, a symbolic link out of the tree, a Makefile that keeps its tabs, files
# without indent_style, CR LF, Shift-JIS and UTF-8 text, a file already right, a nested
# .editorconfig). --check, --diff (applied with git apply) and --in-place must agree on it, -j 8
# must print what -j 1 prints, and nothing outside the tree or ignored may change. Then the
# usage errors, the summary, -q, colours, and the pre-commit hooks of .pre-commit-hooks.yaml.
# Usage: repo_test.sh [RUNNER] KVCONVERT
# With RUNNER (cmake/wine-exec.sh), KVCONVERT is kvconvert.exe, run through it, on the same tree
# without git (Wine's programs do not start the system's git): the rows that need git's list, a
# symbolic link or pre-commit are named and skipped.
set -u
RUNNER=
if [ $# -eq 2 ]; then
  RUNNER=$(realpath "$1")
  shift
fi
SOURCE=$(cd "$(dirname "$0")/../../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
if [ -n "$RUNNER" ]; then
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$RUNNER" "$(realpath "$1")" > "$tmp/bin/kvconvert"
  chmod +x "$tmp/bin/kvconvert"
else
  ln -s "$(realpath "$1")" "$tmp/bin/kvconvert"
fi
K=$tmp/bin/kvconvert
passed=0
failed=0
skipped=0
TRY="Try 'kvconvert --help' for more information."

native_only() {
  [ -n "$RUNNER" ] || return 0
  skipped=$((skipped + 1))
  echo "skipped for kvconvert.exe: $1 ($2)"
  return 1
}

ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }

# run DIR ARGS...: kvconvert in DIR; sets $status, $out and $err (CR dropped: Wine's console).
run() {
  local dir=$1
  shift
  (cd "$dir" && "$K" "$@") > "$tmp/out" 2> "$tmp/err"
  status=$?
  out=$(cat "$tmp/out")
  err=$(tr -d '\r' < "$tmp/err")
}

# expect NAME STATUS STDOUT STDERR -- DIR ARGS...: exactly this status, output and messages.
expect() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 5
  run "$@"
  if [ "$status" = "$want_status" ] && [ "$out" = "$want_out" ] && [ "$err" = "$want_err" ]; then
    ok
  else
    bad "$name: status $status (want $want_status)"
    diff <(printf '%s\n' "$want_out") <(printf '%s\n' "$out") | sed 's/^/    stdout /'
    diff <(printf '%s\n' "$want_err") <(printf '%s\n' "$err") | sed 's/^/    stderr /'
  fi
}

# usage NAME MESSAGE -- DIR ARGS...: exit 2, no output, "kvconvert: MESSAGE" and the Try line.
usage() {
  local name=$1 message=$2
  shift 3
  expect "$name" 2 "" "kvconvert: $message
$TRY" -- "$@"
}

# same_file NAME FILE PRINTF-FORMAT: the file holds exactly these bytes.
same_file() {
  if cmp -s "$2" <(printf "$3"); then ok; else bad "$1: $2 holds $(od -An -c "$2" | tr -s ' ' | head -c 200)"; fi
}

# The tree. Settings: Python and text files 4 spaces (2 under lib/), C files tabs at 8, the
# Makefile tabs at the default 4, Markdown under docs/ unset; no section for the rest.
repo=$tmp/repo
mkdir -p "$repo"/{bin,build,docs,lib,py,src} "$tmp/outside"
cat > "$repo/.editorconfig" <<'EOF'
# settings for the whole project
root = true

[*.{py,txt}]
indent_style = space
indent_size = 4

[{Makefile,*.mk}]
indent_style = tab

[*.c]
indent_style = tab
tab_width = 8

[docs/**.md]
indent_style = unset

[bin/*]
indent_style = space
EOF
printf '[*.py]\nindent_size = 2\n' > "$repo/lib/.editorconfig"
printf 'build/\n*.log\n' > "$repo/.gitignore"
printf 'all:\n\techo hi\n' > "$repo/Makefile"                       # already right
printf '\tA\0B\n' > "$repo/bin/blob"                               # binary: a NUL early on
printf '\tleft alone\n' > "$repo/docs/guide.md"                      # indent_style unset
printf '\tno section\n' > "$repo/docs/notes.rst"                     # no indent_style at all
printf 'def f():\n\treturn 2\n' > "$repo/lib/mod.py"                 # 2 columns here
printf '\tnew\n' > "$repo/new.py"                                    # untracked
printf 'def f():\n\treturn 1\n\tpass\n' > "$repo/py/app.py"
printf 'def g():\n    return 0\n' > "$repo/py/ok.py"                 # already right
printf "s = '\x83\x5c'\n\t\x82\xa0\t# c\n" > "$repo/py/sjis.py"      # Shift-JIS: 5C a trail byte
printf '\t\xc3\xbc\n' > "$repo/py/utf8.txt"                          # UTF-8: U+00FC
printf 'int x;\r\n        y;\r\n    z;\r\n' > "$repo/src/crlf.c"    # CR LF; 4 spaces reach no stop
printf 'int main(void) {\n\treturn 0;\n}\n' > "$repo/src/main.c"    # already right
printf '\tgenerated\n' > "$repo/build/gen.py"                        # ignored
printf '\tlog\n' > "$repo/debug.log"                                 # ignored
printf '\toutside\n' > "$tmp/outside/target.py"
git=1
if [ -n "$RUNNER" ]; then
  git=
else
  ln -s ../outside/target.py "$repo/link.py"
  (cd "$repo" && git init -q && git add .editorconfig .gitignore Makefile bin docs lib py src link.py &&
    git -c user.name=t -c user.email=t@example.com commit -qm tree) || bad "git could not make the tree"
fi
# Without git, the ignored files are walked too: they are then taken out of the tree.
[ -n "$git" ] || rm -r "$repo/build" "$repo/debug.log"

# What the rows expect.
CHECKED='lib/mod.py:2: 1 lines would change
new.py:1: 1 lines would change
py/app.py:2: 2 lines would change
py/sjis.py:2: 1 lines would change
py/utf8.txt:1: 1 lines would change
src/crlf.c:2: 1 lines would change'
links=
[ -n "$git" ] && links=", 1 symbolic links skipped"
SUMMARY="kvconvert: 15 files, 6 would change, 1 binary skipped$links, 5 without indent_style"
CHANGED="kvconvert: 15 files, 6 changed, 1 binary skipped$links, 5 without indent_style"
# Each file after --in-place.
after_in_place() {
  local d=$1
  same_file "$2: the nested .editorconfig's 2 columns" "$d/lib/mod.py" 'def f():\n  return 2\n'
  same_file "$2: an untracked file" "$d/new.py" '    new\n'
  same_file "$2: Python to spaces" "$d/py/app.py" 'def f():\n    return 1\n    pass\n'
  same_file "$2: Shift-JIS, the tab after the pair kept" "$d/py/sjis.py" "s = '\x83\x5c'\n    \x82\xa0\t# c\n"
  same_file "$2: UTF-8 text" "$d/py/utf8.txt" '    \xc3\xbc\n'
  same_file "$2: CR LF kept, 8 spaces to a tab" "$d/src/crlf.c" 'int x;\r\n\ty;\r\n    z;\r\n'
  same_file "$2: the Makefile keeps its tabs" "$d/Makefile" 'all:\n\techo hi\n'
  same_file "$2: a file already right" "$d/py/ok.py" 'def g():\n    return 0\n'
  same_file "$2: binary left alone" "$d/bin/blob" '\tA\0B\n'
  same_file "$2: unset left alone" "$d/docs/guide.md" '\tleft alone\n'
  same_file "$2: no indent_style left alone" "$d/docs/notes.rst" '\tno section\n'
  same_file "$2: outside the tree untouched" "$tmp/outside/target.py" '\toutside\n'
  if [ -n "$git" ]; then
    same_file "$2: ignored untouched" "$d/build/gen.py" '\tgenerated\n'
    same_file "$2: ignored untouched" "$d/debug.log" '\tlog\n'
    if [ -L "$d/link.py" ] && [ "$(readlink "$d/link.py")" = ../outside/target.py ]; then ok; else bad "$2: the link replaced"; fi
  fi
}
copy() { rm -rf "$2"; cp -a "$1" "$2"; }

# --check, --diff and --in-place agree; each with -j 1 and -j 8 prints the same.
expect "check" 1 "$CHECKED" "$SUMMARY" -- "$repo" indent --check .
expect "check, 8 jobs" 1 "$CHECKED" "$SUMMARY" -- "$repo" indent --check -j 8 .
expect "check, quiet" 1 "$CHECKED" "" -- "$repo" indent --check -q .
run "$repo" indent --diff --color=never -j 1 .
diff1=$out
if [ "$status" = 1 ] && [ "$err" = "$SUMMARY" ]; then ok; else bad "diff: status $status, stderr $err"; fi
run "$repo" indent --diff --color=never -j 8 .
if [ "$status" = 1 ] && [ "$out" = "$diff1" ] && [ "$err" = "$SUMMARY" ]; then ok; else bad "diff, 8 jobs differs from 1 job"; fi
diff_names=$(printf '%s\n' "$diff1" | sed -n 's|^+++ b/||p' | tr '\n' ' ')
if [ "$diff_names" = "lib/mod.py new.py py/app.py py/sjis.py py/utf8.txt src/crlf.c " ]; then ok; else bad "diff: files $diff_names"; fi
for jobs in 1 8; do
  copy "$repo" "$tmp/rewritten"
  expect "in place, $jobs jobs" 0 "" "$CHANGED" -- "$tmp/rewritten" indent --in-place -j "$jobs" .
  after_in_place "$tmp/rewritten" "in place, $jobs jobs"
  expect "in place, $jobs jobs: checked after" 0 "" "${SUMMARY/6 would change/0 would change}" -- \
    "$tmp/rewritten" indent --check -j "$jobs" .
done
if [ -n "$git" ]; then
  copy "$repo" "$tmp/patched"
  printf '%s\n' "$diff1" > "$tmp/changes.diff"
  if (cd "$tmp/patched" && git apply "$tmp/changes.diff"); then ok; else bad "git apply refused the diff"; fi
  if diff -r --no-dereference -x .git "$tmp/patched" "$tmp/rewritten" > /dev/null; then ok; else
    bad "git apply of --diff differs from --in-place: $(diff -r --no-dereference -x .git "$tmp/patched" "$tmp/rewritten" | head -5)"
  fi
else
  copy "$repo" "$tmp/patched"
  printf '%s\n' "$diff1" > "$tmp/changes.diff"
  if (cd "$tmp/patched" && patch -s -p1 < "$tmp/changes.diff") && diff -r "$tmp/patched" "$tmp/rewritten" > /dev/null; then ok; else
    bad "patch -p1 of --diff differs from --in-place"
  fi
fi

# One mode for every file, as before indent: the directory still walked, binary still skipped.
run "$repo" to-space -i --check .
if [ "$status" = 1 ] && printf '%s\n' "$out" | grep -qx 'Makefile:2: 1 lines would change' &&
   [ "$err" = "kvconvert: 15 files, 9 would change, 1 binary skipped$links" ]; then ok; else
  bad "to-space over the tree: status $status, $err"
fi

# FILE operands: no binary test, a symbolic link followed, an explicit -t wins.
expect "a binary FILE is checked all the same" 1 "bin/blob:1: 1 lines would change" "" -- "$repo" indent --check bin/blob
expect "-t wins over the file's indent_size" 0 "def f():
  return 1
  pass" "" -- "$repo" indent -t 2 py/app.py
expect "-t wins over the file's tab_width" 1 "src/crlf.c:2: 2 lines would change" "" -- "$repo" indent --check -t 4 src/crlf.c
expect "no indent_style: a FILE left alone, no summary" 0 "" "" -- "$repo" indent --check docs/notes.rst
expect "standard output with indent" 0 "def f():
    return 1
    pass" "" -- "$repo" indent py/app.py
native_only "a FILE that is a symbolic link is followed" "no symbolic link in the tree" &&
  expect "a FILE that is a symbolic link is followed" 1 "link.py:1: 1 lines would change" "" -- "$repo" to-space --check link.py
expect "a missing FILE among directories is trouble" 2 "$CHECKED" "kvconvert: nope.py: No such file or directory
${SUMMARY/15 files, 6 would change/16 files, 6 would change, 1 failed}" -- "$repo" indent --check nope.py .
expect "an empty directory" 0 "" "kvconvert: 0 files, 0 would change" -- "$repo" indent --check "$(mkdir -p "$tmp/empty" && echo "$tmp/empty")"

# A malformed .editorconfig: said once, before the first file it concerns; the rest of it still
# applies; the run ends as on trouble. The same with 8 jobs.
copy "$repo" "$tmp/malformed"
mkdir "$tmp/malformed/bad"
printf 'not a pair\n[*.py]\nindent_size = 2\n' > "$tmp/malformed/bad/.editorconfig"
printf '\tbad\n' > "$tmp/malformed/bad/one.py"
run "$tmp/malformed" indent --check -j 1 bad py/app.py
one="$status|$out|$err"
if [ "$status" = 2 ] && [ "$out" = "bad/one.py:1: 1 lines would change
py/app.py:2: 2 lines would change" ] && [ "$(printf '%s\n' "$err" | grep -c 'bad/.editorconfig:1: ')" = 1 ] &&
   [ "$(printf "%s\n" "$err" | tail -n 1)" = "kvconvert: 3 files, 2 would change, 1 without indent_style" ]; then ok; else
  bad "malformed .editorconfig: status $status, $out, $err"
fi
same_file "malformed .editorconfig: its valid lines still apply" <(cd "$tmp/malformed" && "$K" indent bad/one.py 2>/dev/null) '  bad\n'
run "$tmp/malformed" indent --check -j 8 bad py/app.py
if [ "$status|$out|$err" = "$one" ]; then ok; else bad "malformed .editorconfig: 8 jobs say otherwise"; fi

# --diff reads a file twice: standard input from a pipe is trouble, from a file it is a file.
out=$(cd "$repo" && printf '\tx\n' | "$K" to-space --diff 2> "$tmp/err")
status=$?
if [ "$status" = 2 ] && [ -z "$out" ] && [ "$(tr -d '\r' < "$tmp/err")" = \
   "kvconvert: standard input: not a regular file: --diff reads the text twice, so it takes files" ]; then ok; else
  bad "diff of a pipe: status $status, $(cat "$tmp/err")"
fi
out=$(cd "$repo" && "$K" to-space --diff - < py/app.py 2> "$tmp/err")
status=$?
case $out in *"+    return 1"*) [ "$status" = 1 ] && ok || bad "diff of standard input from a file: status $status" ;; *) bad "diff of standard input from a file: $out $(cat "$tmp/err")" ;; esac

# Usage errors.
usage "indent with no operand" "indent needs the names of files or directories: standard input has no .editorconfig" -- "$repo" indent --check
usage "indent on standard input" "indent cannot read standard input: it has no .editorconfig; name the file" -- "$repo" indent --check -
usage "a directory to standard output" "src: is a directory: name directories only with --check, --diff or --in-place" -- "$repo" to-space src
usage "a directory to standard output, indent" ".: is a directory: name directories only with --check, --diff or --in-place" -- "$repo" indent .
usage "check and diff" "--check and --diff cannot be used together" -- "$repo" indent --diff --check .
usage "diff and in place" "--diff and --in-place cannot be used together" -- "$repo" indent --in-place --diff .
usage "no jobs" "invalid number of jobs '0': a whole number from 1 to 256" -- "$repo" indent --check -j 0 .
usage "jobs not a number" "invalid number of jobs 'many': a whole number from 1 to 256" -- "$repo" indent --check --jobs=many .
usage "colour unknown" "invalid --color 'sometimes': auto, always or never" -- "$repo" indent --diff --color=sometimes .

# Colours: always, never, and auto (a terminal, NO_COLOR unset or empty).
ESC=$(printf '\033')
run "$repo" indent --diff --color=always py/app.py
case $out in *"$ESC["*) ok ;; *) bad "--color=always has no colour" ;; esac
for form in "--color=never" "--color=auto" ""; do
  # shellcheck disable=SC2086
  run "$repo" indent --diff $form py/app.py
  case $out in *"$ESC"*) bad "colour with '$form' into a pipe" ;; *) ok ;; esac
done
# A terminal from script(1); NO_COLOR set to anything but the empty string turns colour off.
if native_only "colour on a terminal" "script(1) gives no Windows console" && command -v script > /dev/null; then
  for case in "colour:" "colour:NO_COLOR=" "none:NO_COLOR=1" "none:NO_COLOR=0"; do
    want=${case%%:*} env=${case#*:}
    got=$(cd "$repo" && env $env script -qec "$K indent --diff py/app.py" /dev/null | tr -d '\r')
    case $got in *"$ESC["*) has=colour ;; *) has=none ;; esac
    if [ "$has" = "$want" ] && printf '%s\n' "$got" | grep -q '^.*+++ b/py/app.py'; then ok; else bad "terminal, ${env:-NO_COLOR unset}: $has"; fi
  done
fi

# Standard output that cannot be written: said once, the run stops, exit 2.
native_only "a full disk for the diff" "Wine has no /dev/full" && {
  (cd "$repo" && "$K" indent --diff -j 8 . > /dev/full 2> "$tmp/err")
  status=$?
  count=$(grep -c 'standard output: No space left on device' "$tmp/err")
  if [ "$status" = 2 ] && [ "$count" = 1 ]; then ok; else bad "full disk: status $status, said $count times"; fi
  # A reader gone before the first write, SIGPIPE ignored (as some parents leave it): EPIPE
  # said once.
  status=$(cd "$repo" && ERR=$tmp/err2 python3 -c '
import os, signal, subprocess, sys
read, write = os.pipe()
os.close(read)
ignore = lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)
print(subprocess.call(sys.argv[1:], stdout=write, stderr=open(os.environ["ERR"], "w"), preexec_fn=ignore))
' "$K" indent --diff -j 8 .)
  count=$(grep -c 'standard output: Broken pipe' "$tmp/err2")
  if [ "$status" = 2 ] && [ "$count" = 1 ]; then ok; else bad "closed pipe: status $status, said $count times"; fi
}

# The pre-commit hooks, from this checkout's .pre-commit-hooks.yaml, on a repository of their own.
if native_only "pre-commit hooks" "pre-commit runs kvconvert from the PATH natively" &&
   command -v pre-commit > /dev/null; then
  hooks=$tmp/hooks
  mkdir "$hooks"
  cp "$SOURCE/.pre-commit-hooks.yaml" "$hooks/"
  (cd "$hooks" && git init -q && git add . && git -c user.name=t -c user.email=t@example.com commit -qm hooks)
  rev=$(git -C "$hooks" rev-parse HEAD)
  copy "$repo" "$tmp/committer"
  cat > "$tmp/committer/.pre-commit-config.yaml" <<EOF
repos:
  - repo: file://$hooks
    rev: $rev
    hooks:
      - id: kvconvert-indent-check
      - id: kvconvert-indent
EOF
  export PRE_COMMIT_HOME=$tmp/pre-commit-home
  git -C "$tmp/committer" add .pre-commit-config.yaml
  pc() { (cd "$tmp/committer" && PATH="$tmp/bin:$PATH" pre-commit run "$@" --all-files) > "$tmp/pc" 2>&1; }
  pc kvconvert-indent-check
  status=$?
  if [ "$status" = 1 ] && grep -qx 'py/app.py:2: 2 lines would change' "$tmp/pc" &&
     ! grep -q 'Makefile' "$tmp/pc"; then ok; else bad "pre-commit check hook: status $status: $(head -c 600 "$tmp/pc")"; fi
  pc kvconvert-indent
  status=$?
  if [ "$status" = 1 ] && grep -q 'files were modified by this hook' "$tmp/pc"; then ok; else bad "pre-commit fixing hook: status $status: $(head -c 600 "$tmp/pc")"; fi
  # What pre-commit handed over: the tracked text files; binary and untracked ones left.
  same_file "pre-commit: fixed by its .editorconfig" "$tmp/committer/lib/mod.py" 'def f():\n  return 2\n'
  same_file "pre-commit: the Makefile keeps its tabs" "$tmp/committer/Makefile" 'all:\n\techo hi\n'
  same_file "pre-commit: CR LF" "$tmp/committer/src/crlf.c" 'int x;\r\n\ty;\r\n    z;\r\n'
  pc kvconvert-indent-check
  status=$?
  if [ "$status" = 0 ]; then ok; else bad "pre-commit check after the fix: status $status: $(head -c 600 "$tmp/pc")"; fi
fi

# kvconvert.exe: a folder named with backslashes gives a diff whose paths have slashes, as a
# patch's paths must.
if [ -n "$RUNNER" ]; then
  run "$repo" indent --diff --color=never 'lib\'
  case $out in *"+++ b/lib/mod.py"*) ok ;; *) bad "a folder named with a backslash: $out" ;; esac
fi

[ -z "$RUNNER" ] || echo "$skipped rows skipped for kvconvert.exe"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
