#!/usr/bin/env bash
# kvconvert indent --in-place held to each language's own tools. First the checker itself,
# scripts/meaning-check.sh, with a stand-in for kvconvert that makes one known edit: a change a
# language ignores must pass, one that changes what its tool reads must fail and say so, and the
# tree checked must stay as it was. Then kvconvert on the fixture trees of fixtures/trees.py (each
# language under each .editorconfig, and a random corpus with a fixed seed): for each tree, the
# meaning kept, a second run finding nothing to change, and --diff applied with git apply giving
# what --in-place wrote. No network.
# Usage: meaning_test.sh KVCONVERT
set -u
K=$(realpath "$1")
SOURCE=$(cd "$(dirname "$0")/../../.." && pwd)
CHECK=$SOURCE/scripts/meaning-check.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAILED: $*"; }
# indented FILE: at most 20 lines of it, set off under a FAILED line.
indented() { head -n 20 "$1" | sed 's/^/    /'; }

# The stand-in: runs the shell command in $EDIT in the folder it is started in, whatever its
# arguments (meaning-check starts it as KVCONVERT indent --in-place . in its copy).
fake=$tmp/fake-kvconvert
# shellcheck disable=SC2016 # for the stand-in to expand
printf '#!/bin/sh\neval "$EDIT"\n' > "$fake"
chmod +x "$fake"

# checker NAME STATUS LINES FILE CONTENT EDIT: FILE holds the printf %b CONTENT in a tree of its
# own, below a folder whose .editorconfig the copy must carry; the stand-in runs EDIT. The check
# must exit with STATUS and print each of LINES (the start of a line), and FILE must stay as it was.
case_number=0
checker() {
  local name=$1 want_status=$2 want_line=$3 file=$4 content=$5 edit=$6
  case_number=$((case_number + 1))
  local parent=$tmp/checker/$case_number
  mkdir -p "$parent/tree"
  printf '[*]\nindent_style = tab\n' > "$parent/.editorconfig"
  printf '%b' "$content" > "$parent/tree/$file"
  cp "$parent/tree/$file" "$parent/before"
  EDIT=$edit bash "$CHECK" "$fake" "$parent/tree" > "$parent/out" 2> "$parent/err"
  local status=$?
  if [ "$status" != "$want_status" ]; then
    bad "checker, $name: status $status (want $want_status)"
    indented "$parent/out"
    indented "$parent/err"
  elif ! awk -v want="$want_line" 'BEGIN { n = split(want, lines, "\n") }
      { for (i = 1; i <= n; i++) if (index($0, lines[i]) == 1) found[i] = 1 }
      END { for (i = 1; i <= n; i++) if (!(i in found)) exit 1 }' "$parent/out"; then
    bad "checker, $name: no line '$want_line'"
    indented "$parent/out"
  elif ! cmp -s "$parent/before" "$parent/tree/$file" || [ "$(ls -A "$parent/tree")" != "$file" ]; then
    bad "checker, $name: the tree checked was changed"
  else
    ok
  fi
}
PASS="1 changed files, 1 checked, 0 not checked, 0 differ"
# edit_lines FROM TO FILE: the stand-in's edit, a sed substitution on each line of FILE.
edit_lines() { printf "sed -i 's/%s/%s/' %s" "$1" "$2" "$3"; }

# make: conditionals and assignments are free; a recipe needs its tab, after which blanks are the
# shell's; under a rule a tab makes a line a recipe; a define's body is a value; an error is an
# error before and after.
checker "make: a conditional's body re-indented" 0 "$PASS" Makefile \
  'ifdef X\n  Y = 1\nendif\nall:\n\techo\n' "$(edit_lines '^  Y' '    Y' Makefile)"
checker "make: blanks after a recipe's tab" 0 "$PASS" Makefile \
  'all:\n\techo a \\\n\t    b\n\t  @echo c\n' "$(edit_lines '^\t  *' '\t\t' Makefile)"
checker "make: a recipe's tab turned to spaces" 1 "Makefile: make reads it differently" Makefile \
  'all:\n\techo hi\n' "$(edit_lines '^\t' '    ' Makefile)"
checker "make: a tab under a rule makes a recipe line" 1 "Makefile: make reads it differently" Makefile \
  'all:\n\t@true\nifndef X\n  Y = 1\nendif\n' "$(edit_lines '^  Y' '\tY' Makefile)"
checker "make: a define's body" 1 "rules.mk: make reads it differently" rules.mk \
  'define T\n  x\nendef\n' "$(edit_lines '^  x' '\tx' rules.mk)"
# shellcheck disable=SC2016 # make's and the shell's text, as they are
checker "make: the same \$(error) before and after" 0 "$PASS" Makefile \
  'ifndef TOOL\n  $(error TOOL is not set)\nendif\n' "$(edit_lines '^  ' '    ' Makefile)"
checker "make: a makefile remade, in the copies only" 0 "$PASS" Makefile \
  'include gen.mk\nifdef X\n  Y = 1\nendif\ngen.mk:\n\techo X = 1 > gen.mk\n' "$(edit_lines '^  Y' '    Y' Makefile)"
# Patches: any change at all, whatever the name of a mail patch.
checker "patch: a context line" 1 "fix.patch: a patch, changed from line 4" fix.patch \
  '--- a/x.c\n+++ b/x.c\n@@ -1,2 +1,2 @@\n \tint x;\n-    a;\n+    b;\n' "$(edit_lines '^ \t' '     ' fix.patch)"
checker "patch: a mail patch named .txt" 1 "0001-x.txt: a patch" 0001-x.txt \
  'From 1234567890abcdef1234567890abcdef12345678 Mon Sep 17 00:00:00 2001\nSubject: [PATCH] x\n\n    why\n---\n' \
  "$(edit_lines '^    ' '\t' 0001-x.txt)"
# Shell: commands are free; here-document bodies are data; <<- takes tabs only.
checker "shell: commands re-indented" 0 "$PASS" a.sh 'if true; then\n  echo a\nfi\n' "$(edit_lines '^  ' '\t' a.sh)"
checker "shell: a here-document's body" 1 "a.sh: shfmt reads it differently" a.sh \
  'cat <<EOF\n  body\nEOF\n' "$(edit_lines '^  ' '\t' a.sh)"
checker "shell: <<- whose tabs became spaces" 1 "a.sh: shfmt now refuses it" a.sh \
  'cat <<-EOF\n\tbody\n\tEOF\n' "$(edit_lines '^\t' '    ' a.sh)"
# shellcheck disable=SC2016
checker "shell: a #! script without a suffix, a shift" 0 "$PASS" tool \
  '#!/bin/sh\nx=$((1<<2))\nif true; then\n    echo $x\nfi\n' "$(edit_lines '^    ' '\t' tool)"
checker "shell: a #! script whose string changed" 1 "tool: shfmt reads it differently" tool \
  '#!/usr/bin/env bash\nx="a\n    b"\n' "$(edit_lines '^    ' '\t' tool)"
# Python: a block re-indented whole is the same; a string is not; the mix it takes at tabs of 8
# and 1 that a layout at 4 breaks.
checker "Python: a block re-indented" 0 "$PASS" m.py 'def f():\n    return 1\n' "$(edit_lines '^    ' '\t' m.py)"
checker "Python: a docstring" 1 "m.py: Python reads it differently" m.py \
  'def f():\n    """a\n    b"""\n' "$(edit_lines '^    b' '\tb' m.py)"
checker "Python: tabs and spaces laid out at 4" 1 "mix.py: Python now refuses it" mix.py \
  'if True:\n    \tif 1:\n   \t  x = 2\n' "sed -i 's/^    \t/\t\t/; s/^   \t  /\t  /' mix.py"
# YAML: nesting is free in spaces; a tab is refused; a block scalar's lines are its value.
checker "YAML: nesting re-indented" 0 "$PASS" c.yml 'a:\n  b: 1\n  c: [1,\n    2]\n' "$(edit_lines '^  ' '    ' c.yml)"
checker "YAML: a tab" 1 "c.yml: YAML now refuses it" c.yml 'a:\n  b: 1\n' "$(edit_lines '^  ' '\t' c.yml)"
checker "YAML: a block scalar" 1 "c.yml: YAML reads it differently" c.yml 'a: |\n  x\n    y\n' "$(edit_lines '^    y' '  y' c.yml)"
# Markdown: its tab is 4 columns; a paragraph's continuation is free; a code block is not.
checker "Markdown: a list nested at 4 to a tab" 0 "$PASS" r.md '- a\n    - b\n' "$(edit_lines '^    ' '\t' r.md)"
checker "Markdown: a paragraph's continuation" 0 "$PASS" r.md 'text\n  more\n' "$(edit_lines '^  ' '    ' r.md)"
checker "Markdown: a list nested at 2 to a tab" 1 "r.md: Markdown reads it differently" r.md \
  '- a\n  - b\n' "$(edit_lines '^  ' '\t' r.md)"
checker "Markdown: a code block" 1 "r.md: Markdown reads it differently" r.md \
  'text\n\n    code\n      more\n' "$(edit_lines '^      ' '\t' r.md)"
# C and C++: blanks between tokens are free, even after a backslash; strings are not.
checker "C: a function re-indented" 0 "$PASS" f.c 'int f() {\n    return 0;\n}\n' "$(edit_lines '^    ' '\t' f.c)"
checker "C: a macro's continuation line" 0 "$PASS" f.h '#define M \\\n    1\n' "$(edit_lines '^    ' '\t' f.h)"
checker "C++: a raw string" 1 "s.cpp: clang reads it differently" s.cpp \
  'const char *s = R"(\n    x\n)";\n' "$(edit_lines '^    ' '\t' s.cpp)"
checker "C: a continued string" 1 "s.c: clang reads it differently" s.c \
  'const char *s = "a \\\n    b";\n' "$(edit_lines '^    ' '\t' s.c)"
checker "JSON: nesting re-indented" 0 "$PASS" p.json '{\n  "a": [1,\n    2]\n}\n' "$(edit_lines '^  *' '\t' p.json)"
# What is not checked, and what is no change of a language at all.
checker "Go: named and counted, not checked" 0 "main.go: not checked (Go)
1 changed files, 0 checked, 1 not checked, 0 differ" main.go 'package main\n    var x int\n' "$(edit_lines '^    ' '\t' main.go)"
checker "a file left alone" 0 "0 changed files, 0 checked, 0 not checked, 0 differ" a.sh '  echo\n' ":"
checker "a file created" 1 "new.txt: created by kvconvert" a.sh '  echo\n' "echo x > new.txt"
checker "a file removed" 1 "a.sh: removed by kvconvert" a.sh '  echo\n' "rm a.sh"
checker "a file's mode" 1 "a.sh: mode" a.sh '  echo\n' "chmod +x a.sh"
checker "the .editorconfig above the tree copied" 0 "0 changed files" a.sh '  echo\n' "[ -f ../.editorconfig ] || exit 2"
checker "kvconvert in trouble" 2 "0 changed files" a.sh '  echo\n' "exit 2"

# The fixture trees, each a git repository as kvconvert meets them.
/usr/bin/python3 "$SOURCE/tests/cli/lang/fixtures/trees.py" "$tmp/trees" > "$tmp/tree-names" ||
  bad "fixtures/trees.py could not write the trees"
git_quiet() { git -c user.name=t -c user.email=t@example.com -c init.defaultBranch=main "$@" > /dev/null 2>&1; }
while IFS= read -r name; do
  tree=$tmp/trees/$name
  if ! { git_quiet -C "$tree" init && git_quiet -C "$tree" add -A && git_quiet -C "$tree" commit -qm fixtures; }; then
    bad "$name: git could not make the repository"
  fi

  if bash "$CHECK" "$K" "$tree" > "$tmp/out" 2> "$tmp/err"; then ok; else
    bad "$name: meaning changed (status $?)"
    grep -v 'not checked' "$tmp/out" | indented /dev/stdin
    grep -v '^  kvconvert: ' "$tmp/err" | indented /dev/stdin
  fi

  rm -rf "$tmp/rewritten" "$tmp/patched"
  cp -a "$tree" "$tmp/rewritten"
  cp -a "$tree" "$tmp/patched"
  (cd "$tmp/rewritten" && "$K" indent --in-place .) > /dev/null 2> "$tmp/err"
  in_place=$?
  (cd "$tmp/rewritten" && "$K" indent --check .) > "$tmp/out" 2> "$tmp/err2"
  status=$?
  if [ "$in_place" = 0 ] && [ "$status" = 0 ] && [ ! -s "$tmp/out" ]; then ok; else
    bad "$name: a second run would change more (in place: status $in_place, then --check: status $status)"
    indented "$tmp/out"
    cat "$tmp/err" "$tmp/err2" | indented /dev/stdin
  fi

  (cd "$tree" && "$K" indent --diff --color=never .) > "$tmp/changes.diff" 2> "$tmp/err"
  status=$?
  if [ "$status" -gt 1 ]; then
    bad "$name: --diff: status $status"
    indented "$tmp/err"
  elif [ -s "$tmp/changes.diff" ] && ! (cd "$tmp/patched" && git apply "$tmp/changes.diff") 2> "$tmp/err"; then
    bad "$name: git apply refused the --diff"
    indented "$tmp/err"
  elif ! diff -r -x .git "$tmp/patched" "$tmp/rewritten" > "$tmp/out"; then
    bad "$name: --diff applied is not what --in-place wrote"
    indented "$tmp/out"
  else
    ok
  fi
done < "$tmp/tree-names"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
