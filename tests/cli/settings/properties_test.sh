#!/usr/bin/env bash
# kvconvert editorconfig FILE... from the outside: the core tools' output form, names made
# absolute by their text alone, malformed and unreadable .editorconfig files, what the format
# defines said as no problem (here and by indent --check), the options -f, -b and -v, and the
# usage errors.
# Usage: properties_test.sh KVCONVERT
set -u
K=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

# expect NAME STATUS STDOUT STDERR-PATTERN -- command...   ("-": standard error stays empty)
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local got got_status err_ok=1
  got=$("$@" 2>"$tmp/err")
  got_status=$?
  if [ "$err" = "-" ]; then [ -s "$tmp/err" ] && err_ok=0; else grep -qE -- "$err" "$tmp/err" || err_ok=0; fi
  if [ "$got_status" = "$status" ] && [ "$got" = "$(printf '%b' "$out")" ] && [ $err_ok = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name: status $got_status (want $status), stdout '$got' (want '$(printf '%b' "$out")'), stderr: $(cat "$tmp/err")"
  fi
}

p=$tmp/p
mkdir -p "$p/sub/deep" "$p/real/inner" "$p/bad" "$p/locked/.editorconfig"
printf 'root = true\n[*]\nindent_style = space\nindent_size = 4\n[*.c]\nindent_style = tab\n[{3..120}]\nnumber = true\n' > "$p/.editorconfig"
printf '[*.c]\ntab_width = 8\n[/x.py]\nhere = only\n' > "$p/sub/.editorconfig"
printf 'root = true\n[*]\nk = 1\nnot a pair\n[*.c\nk = 2\n' > "$p/bad/.editorconfig"

expect "one file: its lines, no header" 0 'indent_style=space\nindent_size=4\ntab_width=4' - -- \
  "$K" editorconfig "$p/a.py"
expect "several files: each after its name as given" 0 \
  "[$p/a.c]\nindent_style=tab\nindent_size=4\ntab_width=4\n[$p/sub/x.c]\nindent_style=tab\nindent_size=4\ntab_width=8" - -- \
  "$K" editorconfig "$p/a.c" "$p/sub/x.c"
expect "a glob with '/' only in its file's directory" 0 \
  "[$p/sub/x.py]\nindent_style=space\nindent_size=4\nhere=only\ntab_width=4\n[$p/sub/deep/x.py]\nindent_style=space\nindent_size=4\ntab_width=4" - -- \
  "$K" editorconfig "$p/sub/x.py" "$p/sub/deep/x.py"
expect "a number range, no leading zeros" 0 \
  "[$p/60]\nindent_style=space\nindent_size=4\nnumber=true\ntab_width=4\n[$p/060]\nindent_style=space\nindent_size=4\ntab_width=4" - -- \
  "$K" editorconfig "$p/60" "$p/060"
expect "a relative name with . and .. taken by its text" 0 'indent_style=tab\nindent_size=4\ntab_width=8' - -- \
  sh -c "cd '$p/sub/deep' && '$K' editorconfig ./..//./x.c"
expect "through a symbolic link, the link's place counts" 0 'indent_style=tab\nindent_size=4\ntab_width=8' - -- \
  sh -c "cd '$p/sub' && ln -sf ../real/inner lnk && '$K' editorconfig lnk/../x.c"
expect "a malformed file: said with its line, its bad lines ignored" 1 'k=1' \
  "^kvconvert: $p/bad/.editorconfig:4: not a section header, a comment or name = value: the line is ignored \(and 1 more problems in the file\)$" -- \
  "$K" editorconfig "$p/bad/f.c"
expect "an unreadable file: said, nothing above it taken" 1 '' \
  "^kvconvert: $p/locked/.editorconfig: Is a directory: its files get none of its properties$" -- \
  "$K" editorconfig "$p/locked/f.c"
expect "a missing directory is as if empty" 0 'indent_style=space\nindent_size=4\ntab_width=4' - -- \
  "$K" editorconfig "$p/none/such/f.md"
expect "no FILE: a usage error" 2 '' "^kvconvert: editorconfig needs the names of the files" -- \
  "$K" editorconfig
expect "-- ends the options: a name may begin with -" 0 'indent_style=space\nindent_size=4\ntab_width=4' - -- \
  sh -c "cd '$p' && '$K' editorconfig -- -f"

# A '{' that never closes is an ordinary character by the format: no warning, the section used.
l=$tmp/literal
mkdir -p "$l"
printf 'root = true\n[{.f]\nclosing = false\n[*.c]\nindent_style = space\nindent_size = 4\n' > "$l/.editorconfig"
printf 'int x;\n' > "$l/a.c"
expect "an unclosed '{' is literal, and no problem" 0 "[$l/{.f]\nclosing=false\n[$l/.f]" - -- \
  "$K" editorconfig "$l/{.f" "$l/.f"
expect "nor a problem for indent --check when nothing would change" 0 '' - -- \
  "$K" indent --check "$l/a.c"

o=$tmp/other
mkdir -p "$o/sub"
printf 'root = true\n[*]\nindent_style = tab\n' > "$o/rules.ini"
printf '[*]\nnot a pair\n' > "$o/sub/rules.ini"
printf 'root = true\n[*]\nk = ignored\n' > "$o/.editorconfig"
expect "-f reads the files of that name, and says their name" 1 'indent_style=tab\nindent_size=tab' \
  "^kvconvert: $o/sub/rules.ini:2: not a section header" -- \
  "$K" editorconfig -f rules.ini "$o/sub/x.c"
expect "-fNAME and -b: before 0.9.0 no indent_size follows a tab style" 0 'indent_style=tab' - -- \
  "$K" editorconfig -b 0.8.0 -frules.ini "$o/x.c"
version=$("$K" --version | sed -n '1s/.* //p')
for switch in -v --version; do
  expect "$switch: the version line" 0 "EditorConfig properties of kvconvert (KvFilter) Version $version" - -- \
    "$K" editorconfig "$switch" "$o/x.c"
done
while IFS='|' read -r name pattern args; do
  # shellcheck disable=SC2086 # the arguments are words
  expect "usage: $name" 2 '' "^kvconvert: editorconfig: $pattern" -- "$K" editorconfig $args
done <<'CASES'
-f without its value|-f needs a value|-f
-f with a path|invalid -f 'a/b': the name of a file|-f a/b x.c
-b not a version|invalid -b '0.8.x'|-b 0.8.x x.c
an unknown option|unknown option '-x'|-x x.c
CASES

echo "editorconfig command: $passed passed, $failed failed"
[ "$failed" = 0 ]
