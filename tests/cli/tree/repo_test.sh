#!/usr/bin/env bash
# kvconvert on a whole repository: a small git work tree built here (ignored files, an untracked
# file, a binary file, a symbolic link out of the tree, a Makefile that keeps its tabs, files
# without indent_style, CR LF, Shift-JIS and UTF-8 text, a file already right, a nested
# .editorconfig). --check, --diff (applied with git apply) and --in-place must agree on it, -j 8
# must print what -j 1 prints, and nothing outside the tree or ignored may change; the README's
# sample that applies the diff, in forms that hold on a clean tree. indent on a small tree of its
# own (a [{.f] section, mixed leading blanks, lines kept, -v, --exclude), and tidy on a tree whose
# .editorconfig sets every whitespace property. Then the usage errors, the summary, -q, colours,
# and the pre-commit hooks of .pre-commit-hooks.yaml, indent's and tidy's.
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
  if cmp -s "$2" <(printf -- "$3"); then ok; else bad "$1: $2 holds $(od -An -c "$2" | tr -s ' ' | head -c 200)"; fi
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
# --in-place names each file it changed, in the order of the files, before the summary.
CHANGED="kvconvert: fixed lib/mod.py
kvconvert: fixed new.py
kvconvert: fixed py/app.py
kvconvert: fixed py/sjis.py
kvconvert: fixed py/utf8.txt
kvconvert: fixed src/crlf.c
kvconvert: 15 files, 6 changed, 1 binary skipped$links, 5 without indent_style"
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
# The README's sample that applies the diff, in forms that also hold on a clean tree, where
# `--diff . | git apply` fails: git apply refuses an empty patch. Each form runs on the tree,
# then again on the clean tree it leaves, in a plain shell and in one that stops at the first
# failure (as CI runners' shells do); both rounds must succeed and write what --in-place writes.
if native_only "the README's sample that applies the diff" "it needs git"; then
  while IFS='|' read -r shell form; do
    copy "$repo" "$tmp/ci"
    for round in "a tree to fix" "a clean tree"; do
      (cd "$tmp/ci" && PATH="$tmp/bin:$PATH" $shell -c "$form" _ "$tmp/fix.patch") > "$tmp/ci-out" 2>&1
      status=$?
      if [ "$status" = 0 ] && diff -r --no-dereference -x .git "$tmp/ci" "$tmp/rewritten" > /dev/null; then ok; else
        bad "CI sample '$form' ($shell) on $round: status $status: $(head -c 300 "$tmp/ci-out")"
      fi
    done
  done <<'EOF'
sh|kvconvert indent --diff . | git apply --allow-empty
sh|kvconvert indent --diff . > "$1"; [ ! -s "$1" ] || git apply "$1"
bash -eo pipefail|kvconvert indent --diff . > "$1" || [ $? -eq 1 ]; [ ! -s "$1" ] || git apply "$1"
EOF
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
# A file without indent_style (none, or unset) is printed as it is, byte for byte.
for file in docs/notes.rst docs/guide.md; do
  run "$repo" indent "$file"
  if [ "$status" = 0 ] && [ -z "$err" ] && cmp -s "$tmp/out" "$repo/$file"; then ok; else
    bad "indent $file to standard output: status $status, $(od -An -c "$tmp/out" | head -c 100), $err"
  fi
done
expect "two FILEs are summed up" 1 "py/app.py:2: 2 lines would change" "kvconvert: 2 files, 1 would change" -- \
  "$repo" indent --check py/app.py py/ok.py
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

# indent's own small tree: a section [{.f] (an unclosed brace is literal there: it names the
# file "{.f"), leading blanks mixed in any order laid out anew from their width, and lines the
# file's language keeps as they are.
ind=$tmp/indent
mkdir -p "$ind/sub"
cat > "$ind/.editorconfig" <<'EOF'
root = true

[*]
indent_style = space
indent_size = 4

[{.f]
indent_style = tab

[Makefile]
indent_style = tab
EOF
printf ' \ta\n      b\n' > "$ind/{.f"                       # 4 columns, then 6
printf ' \tx\n\t  y\n' > "$ind/mixed.txt"                   # a space before a tab, a tab before spaces
printf 'all:\n\techo hi\n    x = 1\n' > "$ind/Makefile"     # a tab would make line 3 a recipe
printf 'cat <<EOF\n\tbody\nEOF\n\tdone\n' > "$ind/run.sh"  # the body is data
printf '\tskip\n' > "$ind/skip.txt"
printf '\tdeep\n' > "$ind/sub/skip.txt"
IND_CHECKED='mixed.txt:1: 2 lines would change
run.sh:4: 1 lines would change
skip.txt:1: 1 lines would change
sub/skip.txt:1: 1 lines would change
{.f:1: 2 lines would change'
IND_KEPT="kvconvert: 2 lines left as they are: 1 make syntax, 1 here-document"
IND_LEFT="kvconvert: Makefile:3: left as it is: a make line's leading tab is syntax
kvconvert: run.sh:2: left as it is: inside a here-document"
expect "indent: a [{.f] section applies, with no warning" 1 "{.f:1: 2 lines would change" "" -- "$ind" indent --check '{.f'
expect "indent: [{.f] read as the properties of {.f" 0 "indent_style=tab
indent_size=4
tab_width=4" "" -- "$ind" editorconfig '{.f'
expect "indent: the lines kept are summed up" 1 "$IND_CHECKED" "kvconvert: 7 files, 5 would change
$IND_KEPT" -- "$ind" indent --check .
expect "indent -v names each line kept" 1 "$IND_CHECKED" "$IND_LEFT
kvconvert: 7 files, 5 would change
$IND_KEPT" -- "$ind" indent --check -v .
expect "indent -v -q: the lines, no summary" 1 "$IND_CHECKED" "$IND_LEFT" -- "$ind" indent --check -v -q .
# --exclude: git's wildmatch on the path from the directory walked; a FILE named is still taken.
while IFS='|' read -r name files left; do
  read -r -a globs <<< "$name"
  args=()
  for glob in "${globs[@]}"; do args+=(--exclude "$glob"); done
  run "$ind" indent --check "${args[@]}" .
  got=$(printf '%s\n' "$out" | sed 's/:.*//' | tr '\n' ' ')
  if [ "$got" = "$left" ] && [ "$(printf '%s\n' "$err" | head -n 1)" = "kvconvert: $files" ]; then ok; else
    bad "indent --exclude $name: $got, $err"
  fi
done <<'EOF'
skip.txt|5 files, 3 would change|mixed.txt run.sh {.f 
/skip.txt|6 files, 4 would change|mixed.txt run.sh sub/skip.txt {.f 
sub/|6 files, 4 would change|mixed.txt run.sh skip.txt {.f 
**/skip.txt|5 files, 3 would change|mixed.txt run.sh {.f 
*.txt {.f|3 files, 1 would change|run.sh 
[m-r]*|5 files, 3 would change|skip.txt sub/skip.txt {.f 
EOF
expect "indent --exclude leaves a FILE named as it is" 1 "skip.txt:1: 1 lines would change" "" -- \
  "$ind" indent --check --exclude skip.txt skip.txt
expect "indent --exclude: the path from the directory named" 0 "" "kvconvert: 0 files, 0 would change" -- \
  "$ind" indent --check --exclude skip.txt sub
# --in-place names each file fixed, then sums up; -q says nothing; both write the same.
for quiet in "" -q; do
  copy "$ind" "$tmp/indent-fixed"
  if [ -z "$quiet" ]; then
    expect "indent --in-place names each file fixed" 0 "" "kvconvert: fixed mixed.txt
kvconvert: fixed run.sh
kvconvert: fixed skip.txt
kvconvert: fixed sub/skip.txt
kvconvert: fixed {.f
kvconvert: 7 files, 5 changed
$IND_KEPT" -- "$tmp/indent-fixed" indent --in-place .
  else
    expect "indent --in-place -q says nothing" 0 "" "" -- "$tmp/indent-fixed" indent --in-place -q .
  fi
  same_file "indent ${quiet:-in place}: laid out from the width, as tabs" "$tmp/indent-fixed/{.f" '\ta\n\t  b\n'
  same_file "indent ${quiet:-in place}: laid out from the width, as spaces" "$tmp/indent-fixed/mixed.txt" '    x\n      y\n'
  same_file "indent ${quiet:-in place}: no tab starts a make line" "$tmp/indent-fixed/Makefile" 'all:\n\techo hi\n    x = 1\n'
  same_file "indent ${quiet:-in place}: the here-document kept" "$tmp/indent-fixed/run.sh" 'cat <<EOF\n\tbody\nEOF\n    done\n'
done
copy "$ind" "$tmp/indent-fixed"
expect "indent --in-place FILE: named, no summary" 0 "" "kvconvert: fixed mixed.txt" -- "$tmp/indent-fixed" indent --in-place mixed.txt

# tidy: a tree whose .editorconfig sets each whitespace property differently for each kind of
# file, with the lines a fix must leave (Markdown hard breaks and code, a make line, a patch, a
# here-document), CR LF batch files, UTF-8 with and without its mark, UTF-16LE, text wider than
# its max_line_length in tabs and wide characters, more problems than a file's report names.
tdy=$tmp/tidy
mkdir -p "$tdy"/{bin,build,docs,patches,scripts,src,win}
cat > "$tdy/.editorconfig" <<'EOF'
root = true

[*.c]
indent_style = tab
tab_width = 8
trim_trailing_whitespace = true
insert_final_newline = true
end_of_line = lf
charset = utf-8
max_line_length = 80

[long.c]
max_line_length = off

[*.md]
indent_style = space
indent_size = 4
trim_trailing_whitespace = true

[Makefile]
indent_style = tab

[*.bat]
end_of_line = crlf
insert_final_newline = true

[*.txt]
charset = utf-8-bom
insert_final_newline = false

[*.mac]
end_of_line = cr

[*.patch]
trim_trailing_whitespace = true

[*.sh]
indent_style = tab
trim_trailing_whitespace = true

[*.ps1]
charset = utf-16le
EOF
printf 'build/\n' > "$tdy/.gitignore"
wide() { printf '\xe4\xb8\x80%.0s' $(seq "$1"); }  # U+4E00, 2 columns each
xs() { printf 'x%.0s' $(seq "$1"); }
printf 'int main(void) {  \n        return 0;\t\n}' > "$tdy/src/main.c"
# 80 columns, then 82; a tab to column 8 and 72 more, then 73 more.
printf '/* %s */\n/* %s */\n\t%s\n\t%s\n' "$(wide 37)" "$(wide 38)" "$(xs 72)" "$(xs 73)" > "$tdy/src/wide.c"
printf '%s\n' "$(xs 100)" > "$tdy/src/long.c"                      # max_line_length = off
printf '\xef\xbb\xbfint b;\n' > "$tdy/src/bom.c"                     # a mark utf-8 does not want
printf 'char *s = "\xe9";\n' > "$tdy/src/latin.c"                     # not UTF-8: no fix for that
printf 'int x;\r\nint y;\n' > "$tdy/src/crlf.c"
for i in $(seq 23); do printf 'x%s; \n' "$i"; done > "$tdy/src/many,lines.c"  # 20 named, 3 more
printf '# Title  \n\nfirst line  \nsecond\n\n\tcode  \n' > "$tdy/docs/readme.md"
printf 'all:\n\techo hi\n    x = 1\n' > "$tdy/Makefile"
printf -- '--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n-old \n+new \n  ctx\n' > "$tdy/patches/fix.patch"
printf '#!/bin/sh\n    echo a  \ncat <<EOF\n    body  \nEOF\n' > "$tdy/scripts/run.sh"
printf '@echo off\nset A=1\r\necho %%A%%' > "$tdy/win/run.bat"
printf '@echo off\r\necho ok\r\n' > "$tdy/win/ok.bat"                # already right
printf 'line one\nline two\n' > "$tdy/notes.txt"
printf '\xef\xbb\xbfmarked' > "$tdy/win/marked.txt"                  # already right
printf 'a\r\nb\r' > "$tdy/classic.mac"
printf '\xff\xfeh\0i\0\r\0\n\0' > "$tdy/win/marked.ps1"              # UTF-16LE, not binary
printf 'h\0i\0\r\0\n\0' > "$tdy/win/bare.ps1"                        # no mark: said, not fixed
printf 'x;  \n\0' > "$tdy/bin/blob.c"                                # binary
printf 'int z;  \n' > "$tdy/build/gen.c"                             # ignored
printf 'int t;  \n' > "$tmp/outside/tidy.c"
if [ -n "$git" ]; then
  ln -s ../outside/tidy.c "$tdy/link.c"
  (cd "$tdy" && git init -q && git add -A && git -c user.name=t -c user.email=t@example.com commit -qm tree) ||
    bad "git could not make the tidy tree"
else
  rm -r "$tdy/build"
fi
TIDY_CHECKED="classic.mac:1:2: end_of_line: CR LF line break, not CR
docs/readme.md:1:8: trim_trailing_whitespace: 2 blanks at the end of the line
notes.txt:1:1: charset: no UTF-8 byte-order mark
notes.txt:2:9: insert_final_newline: 1 line break at the end of the file
scripts/run.sh:2:1: indent_style: leading blanks not laid out as indent_style = tab
scripts/run.sh:2:11: trim_trailing_whitespace: 2 blanks at the end of the line
src/bom.c:1:1: charset: a UTF-8 byte-order mark
src/crlf.c:1:7: end_of_line: CR LF line break, not LF
src/latin.c:1:12: charset: not valid UTF-8
src/main.c:1:17: trim_trailing_whitespace: 2 blanks at the end of the line
src/main.c:2:1: indent_style: leading blanks not laid out as indent_style = tab
src/main.c:2:18: trim_trailing_whitespace: 1 blank at the end of the line
src/main.c:3:2: insert_final_newline: no line break at the end of the file
$(for i in $(seq 20); do printf 'src/many,lines.c:%s:%s: trim_trailing_whitespace: 1 blank at the end of the line\n' $i $((${#i} + 3)); done)
src/many,lines.c: trim_trailing_whitespace: and 3 more lines
src/wide.c:2:43: max_line_length: 82 columns, more than 80
src/wide.c:4:74: max_line_length: 81 columns, more than 80
win/bare.ps1:1:1: charset: no UTF-16LE byte-order mark
win/run.bat:1:10: end_of_line: LF line break, not CR LF
win/run.bat:3:9: insert_final_newline: no line break at the end of the file"
# What no fix removes, as --check and --in-place name it.
TIDY_LEFT="src/latin.c:1:12: charset: not valid UTF-8
src/wide.c:2:43: max_line_length: 82 columns, more than 80
src/wide.c:4:74: max_line_length: 81 columns, more than 80
win/bare.ps1:1:1: charset: no UTF-16LE byte-order mark"
TIDY_FIXED="kvconvert: fixed classic.mac
kvconvert: fixed docs/readme.md
kvconvert: fixed notes.txt
kvconvert: fixed scripts/run.sh
kvconvert: fixed src/bom.c
kvconvert: fixed src/crlf.c
kvconvert: fixed src/main.c
kvconvert: fixed src/many,lines.c
kvconvert: fixed win/run.bat"
# Each line kept named once, whichever properties would have changed it.
TIDY_KEPT="kvconvert: Makefile:3: left as it is: a make line's leading tab is syntax
kvconvert: docs/readme.md:3: left as it is: a Markdown hard break
kvconvert: docs/readme.md:6: left as it is: inside a Markdown code block
kvconvert: patches/fix.patch: left as it is: a patch is left whole
kvconvert: scripts/run.sh:4: left as it is: inside a here-document"
TIDY_FILES="21 files, 9 would change, 1 binary skipped$links, 2 with no property set, 3 to fix by hand"
TIDY_SUMMARY="kvconvert: $TIDY_FILES
kvconvert: 4 lines left as they are: 1 make syntax, 1 here-document, 1 Markdown code, 1 Markdown hard break; 1 patch files
kvconvert: 41 problems: 27 trim_trailing_whitespace, 4 charset, 3 insert_final_newline, 3 end_of_line, 2 indent_style, 2 max_line_length"
# Each file after tidy --in-place: NAME|PRINTF-FORMAT.
tidy_after() {
  while IFS='|' read -r name bytes; do
    same_file "$2: $name" "$1/$name" "$bytes"
  done <<'EOF'
classic.mac|a\rb\r
docs/readme.md|# Title\n\nfirst line  \nsecond\n\n\tcode  \n
notes.txt|\xef\xbb\xbfline one\nline two
scripts/run.sh|#!/bin/sh\n\techo a\ncat <<EOF\n    body  \nEOF\n
src/bom.c|int b;\n
src/crlf.c|int x;\nint y;\n
src/main.c|int main(void) {\n\treturn 0;\n}\n
src/latin.c|char *s = "\xe9";\n
win/run.bat|@echo off\r\nset A=1\r\necho %%A%%\r\n
win/ok.bat|@echo off\r\necho ok\r\n
win/marked.txt|\xef\xbb\xbfmarked
win/marked.ps1|\xff\xfeh\0i\0\r\0\n\0
win/bare.ps1|h\0i\0\r\0\n\0
Makefile|all:\n\techo hi\n    x = 1\n
patches/fix.patch|--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n-old \n+new \n  ctx\n
bin/blob.c|x;  \n\0
EOF
  same_file "$2: trimmed past the 20 named" "$1/src/many,lines.c" "$(for i in $(seq 23); do printf 'x%s;\\n' "$i"; done)"
  if cmp -s "$1/src/wide.c" "$tdy/src/wide.c" && cmp -s "$1/src/long.c" "$tdy/src/long.c"; then ok; else bad "$2: a long line changed"; fi
  same_file "$2: outside the tree untouched" "$tmp/outside/tidy.c" 'int t;  \n'
  if [ -n "$git" ]; then
    same_file "$2: ignored untouched" "$1/build/gen.c" 'int z;  \n'
    if [ -L "$1/link.c" ] && [ "$(readlink "$1/link.c")" = ../outside/tidy.c ]; then ok; else bad "$2: the link replaced"; fi
  fi
}

expect "tidy --check" 1 "$TIDY_CHECKED" "" -- "$tdy" tidy --check -q .
expect "tidy --check, a FILE: no summary" 1 "src/main.c:1:17: trim_trailing_whitespace: 2 blanks at the end of the line
src/main.c:2:1: indent_style: leading blanks not laid out as indent_style = tab
src/main.c:2:18: trim_trailing_whitespace: 1 blank at the end of the line
src/main.c:3:2: insert_final_newline: no line break at the end of the file" "" -- "$tdy" tidy --check src/main.c
expect "tidy --check, a file already right" 0 "" "" -- "$tdy" tidy --check win/ok.bat
expect "tidy --check, a UTF-16LE FILE with its mark" 0 "" "" -- "$tdy" tidy --check win/marked.ps1
expect "tidy --format=github" 1 "::error file=src/main.c,line=1,col=17,title=trim_trailing_whitespace::2 blanks at the end of the line
::error file=src/main.c,line=2,col=1,title=indent_style::leading blanks not laid out as indent_style = tab
::error file=src/main.c,line=2,col=18,title=trim_trailing_whitespace::1 blank at the end of the line
::error file=src/main.c,line=3,col=2,title=insert_final_newline::no line break at the end of the file
::error file=win/bare.ps1,line=1,col=1,title=charset::no UTF-16LE byte-order mark" "" -- \
  "$tdy" tidy --check --format=github -q src/main.c win/bare.ps1
# A comma in a name is escaped as a property; the count of the rest has no line.
run "$tdy" tidy --check --format=github -q .
if [ "$status" = 1 ] && printf '%s\n' "$out" | grep -qxF '::error file=src/many%2Clines.c,line=20,col=5,title=trim_trailing_whitespace::1 blank at the end of the line' &&
   printf '%s\n' "$out" | grep -qxF '::error file=src/many%2Clines.c,title=trim_trailing_whitespace::and 3 more lines' &&
   [ "$(printf '%s\n' "$out" | wc -l)" = "$(printf '%s\n' "$TIDY_CHECKED" | wc -l)" ]; then ok; else
  bad "tidy --format=github over the tree: status $status, $(printf '%s\n' "$out" | grep many | tail -n 2)"
fi
expect "tidy -v names each line kept" 1 "$TIDY_CHECKED" "$TIDY_KEPT" -- "$tdy" tidy --check -q -v .
expect "tidy --exclude" 1 "classic.mac:1:2: end_of_line: CR LF line break, not CR
win/bare.ps1:1:1: charset: no UTF-16LE byte-order mark" "" -- \
  "$tdy" tidy --check -q --exclude src/ --exclude '*.md' --exclude 'n*' --exclude 'scripts/**' --exclude 'win/*.bat' .
# The summary of each action: the files, the lines kept, the problems found.
for action in check diff in-place; do
  copy "$tdy" "$tmp/tidy-summary"
  run "$tmp/tidy-summary" tidy "--$action" .
  files=$TIDY_FILES
  [ "$action" != in-place ] || files=${files/would change/changed}
  got=$(printf '%s\n' "$err" | grep -v '^kvconvert: fixed ')
  line=1
  while IFS= read -r want; do
    [ "$line" != 1 ] || want="kvconvert: $files"
    have=$(printf '%s\n' "$got" | sed -n "${line}p")
    if [ "$have" = "$want" ]; then ok; else bad "tidy --$action, summary line $line: $have (want $want)"; fi
    line=$((line + 1))
  done <<< "$TIDY_SUMMARY"
done

# --diff, applied, gives what --in-place writes; -j 8 prints the bytes -j 1 prints.
for action in "--check -v" "--diff --color=never" "--in-place -v"; do
  # shellcheck disable=SC2086
  for jobs in 1 8; do
    copy "$tdy" "$tmp/tidy-$jobs"
    (cd "$tmp/tidy-$jobs" && "$K" tidy $action -j "$jobs" .) > "$tmp/tidy-out-$jobs" 2> "$tmp/tidy-err-$jobs"
    echo $? >> "$tmp/tidy-out-$jobs"
  done
  if cmp -s "$tmp/tidy-out-1" "$tmp/tidy-out-8" && cmp -s "$tmp/tidy-err-1" "$tmp/tidy-err-8"; then ok; else
    bad "tidy $action: 8 jobs print other bytes than 1: $(diff "$tmp/tidy-out-1" "$tmp/tidy-out-8" | head -3)"
  fi
done
run "$tdy" tidy --diff --color=never .
printf '%s\n' "$out" > "$tmp/tidy.diff"
tidy_diff_status=$status
copy "$tdy" "$tmp/tidy-patched"
if [ -n "$git" ]; then
  # git apply warns of the blanks that the CR LF lines add: what it says is shown on failure.
  (cd "$tmp/tidy-patched" && git apply "$tmp/tidy.diff") 2> "$tmp/err"
else
  (cd "$tmp/tidy-patched" && patch -s -p1 < "$tmp/tidy.diff") 2> "$tmp/err"
fi
applied="$? $(cat "$tmp/err")"
copy "$tdy" "$tmp/tidy-fixed"
run "$tmp/tidy-fixed" tidy --in-place .
if [ "$status" = 1 ] && [ "$out" = "$TIDY_LEFT" ] &&
   [ "$(printf '%s\n' "$err" | grep '^kvconvert: fixed ')" = "$TIDY_FIXED" ]; then ok; else
  bad "tidy --in-place: status $status (want 1): $out / $err"
fi
tidy_after "$tmp/tidy-fixed" "tidy --in-place"
if [ "$tidy_diff_status" = 1 ] && [ "${applied%% *}" = 0 ] &&
   diff -r --no-dereference -x .git "$tmp/tidy-patched" "$tmp/tidy-fixed" > /dev/null; then ok; else
  bad "tidy: --diff ($tidy_diff_status) applied ($applied) differs from --in-place: $(diff -r --no-dereference -x .git "$tmp/tidy-patched" "$tmp/tidy-fixed" | head -5)"
fi
expect "tidy --check after --in-place: only what no fix removes" 1 "$TIDY_LEFT" "" -- "$tmp/tidy-fixed" tidy --check -q .
run "$tmp/tidy-fixed" tidy --check .
if [ "$(printf '%s\n' "$err" | head -n 1)" = "kvconvert: ${TIDY_FILES/9 would/0 would}" ] &&
   [ "$(printf '%s\n' "$err" | tail -n 1)" = "kvconvert: 4 problems: 2 charset, 2 max_line_length" ]; then ok; else
  bad "tidy --check after --in-place, summary: $err"
fi
copy "$tmp/tidy-fixed" "$tmp/tidy-again"
expect "tidy --in-place again changes nothing" 1 "$TIDY_LEFT" "" -- "$tmp/tidy-again" tidy --in-place -q .
if diff -r --no-dereference "$tmp/tidy-fixed" "$tmp/tidy-again" > /dev/null; then ok; else bad "tidy --in-place again: a file changed"; fi
copy "$tdy" "$tmp/tidy-quiet"
expect "tidy --in-place -q: what is left, no name nor summary" 1 "$TIDY_LEFT" "" -- "$tmp/tidy-quiet" tidy --in-place -q .
if diff -r --no-dereference "$tmp/tidy-fixed" "$tmp/tidy-quiet" > /dev/null; then ok; else bad "tidy --in-place -q writes otherwise"; fi
copy "$tdy" "$tmp/tidy-github"
expect "tidy --in-place --format=github: what is left" 1 "::error file=src/wide.c,line=2,col=43,title=max_line_length::82 columns, more than 80
::error file=src/wide.c,line=4,col=74,title=max_line_length::81 columns, more than 80" "" -- \
  "$tmp/tidy-github" tidy --in-place -q --format=github src/wide.c src/main.c
copy "$tdy" "$tmp/tidy-fixed"
expect "tidy --in-place, all fixed: exit 0" 0 "" "kvconvert: fixed src/main.c
kvconvert: fixed win/run.bat
kvconvert: 2 files, 2 changed
kvconvert: 6 problems: 2 trim_trailing_whitespace, 2 insert_final_newline, 1 indent_style, 1 end_of_line" -- \
  "$tmp/tidy-fixed" tidy --in-place src/main.c win/run.bat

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
usage "tidy with no operand" "tidy needs the names of files or directories: standard input has no .editorconfig" -- "$repo" tidy --check
usage "tidy on standard input" "tidy cannot read standard input: it has no .editorconfig; name the file" -- "$repo" tidy --check -
usage "format unknown" "invalid --format 'xml': compiler or github" -- "$repo" tidy --check --format=xml .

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
      - id: kvconvert-tidy-check
      - id: kvconvert-tidy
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
  # The tidy hooks on the tidy tree, with the same configuration. pre-commit hands over what it
  # calls text, by a file's name when it knows the name (UTF-16 .ps1 files too), and no symbolic
  # link; kvconvert takes each FILE named as it is, so the binary .c file is taken out.
  copy "$tdy" "$tmp/tidy-committer"
  cp "$tmp/committer/.pre-commit-config.yaml" "$tmp/tidy-committer/"
  git -C "$tmp/tidy-committer" rm -q bin/blob.c
  git -C "$tmp/tidy-committer" add .pre-commit-config.yaml
  tidy_pc() { (cd "$tmp/tidy-committer" && PATH="$tmp/bin:$PATH" pre-commit run "$@" --all-files) > "$tmp/pc" 2>&1; }
  problems() { grep -E '^[^ ]+:[0-9]+:[0-9]+: [a-z_]+: ' "$tmp/pc" | sort; }
  tidy_pc kvconvert-tidy-check
  status=$?
  want=$(printf '%s\n' "$TIDY_CHECKED" | grep -v ' and 3 more lines$' | sort)
  if [ "$status" = 1 ] && [ "$(problems)" = "$want" ]; then ok; else
    bad "pre-commit tidy check hook: status $status: $(diff <(printf '%s\n' "$want") <(problems) | head -5) $(head -c 300 "$tmp/pc")"
  fi
  left=$(printf '%s\n' "$TIDY_LEFT" | sort)
  tidy_pc kvconvert-tidy
  status=$?
  if [ "$status" = 1 ] && grep -q 'files were modified by this hook' "$tmp/pc" && [ "$(problems)" = "$left" ]; then ok; else
    bad "pre-commit tidy fixing hook: status $status: $(head -c 600 "$tmp/pc")"
  fi
  same_file "pre-commit tidy: fixed" "$tmp/tidy-committer/src/main.c" 'int main(void) {\n\treturn 0;\n}\n'
  same_file "pre-commit tidy: the here-document kept" "$tmp/tidy-committer/scripts/run.sh" \
    '#!/bin/sh\n\techo a\ncat <<EOF\n    body  \nEOF\n'
  same_file "pre-commit tidy: CR LF" "$tmp/tidy-committer/win/run.bat" '@echo off\r\nset A=1\r\necho %%A%%\r\n'
  same_file "pre-commit tidy: the patch whole" "$tmp/tidy-committer/patches/fix.patch" \
    '--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n-old \n+new \n  ctx\n'
  tidy_pc kvconvert-tidy-check
  status=$?
  if [ "$status" = 1 ] && [ "$(problems)" = "$left" ]; then ok; else
    bad "pre-commit tidy check after the fix: status $status: $(head -c 600 "$tmp/pc")"
  fi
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
