#!/usr/bin/env bash
# kvconvert from the outside: every form of its options, the conversions, every error a person can
# meet with its message and exit status, and the memory a huge line or a huge tab width takes.
# Usage: kvconvert_test.sh [RUNNER] KVCONVERT VERSION
# With RUNNER (cmake/wine-exec.sh), KVCONVERT is kvconvert.exe, run through it: the same rows,
# less the few that cannot hold on Windows (each named in a note), then the Windows cases of
# win_cases.sh.
set -u
RUNNER=
if [ $# -eq 3 ]; then
  RUNNER=$(realpath "$1")
  shift
fi
VERSION=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -n "$RUNNER" ]; then
  # The rows run "$K" as a command, in pipelines and in sh -c: a script that starts the runner.
  EXE=$(realpath "$1")
  mkdir "$tmp/bin"
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$RUNNER" "$EXE" > "$tmp/bin/kvconvert"
  chmod +x "$tmp/bin/kvconvert"
  K=$tmp/bin/kvconvert
else
  K=$(realpath "$1")
fi
passed=0
failed=0
skipped=0

# native_only NAME WHY: a row that cannot hold for kvconvert.exe is named here, not dropped.
# True for the native build, which then runs it.
native_only() {
  [ -n "$RUNNER" ] || return 0
  skipped=$((skipped + 1))
  echo "skipped for kvconvert.exe: $1 ($2)"
  return 1
}
TRY="Try 'kvconvert --help' for more information."

# The bytes of a printf %b string, in hex: how the rows write what they expect.
hex() { printf '%b' "$1" | od -An -tx1 | tr -d ' \n'; }

# expect NAME STATUS STDOUT-HEX STDERR-PATTERN -- command...   ("-": standard error stays empty)
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local got_out got_status
  got_out=$("$@" 2>"$tmp/err" | od -An -tx1 | tr -d ' \n'; exit "${PIPESTATUS[0]}")
  got_status=$?
  local err_ok=1
  if [ "$err" = "-" ]; then [ -s "$tmp/err" ] && err_ok=0; else grep -qE -- "$err" "$tmp/err" || err_ok=0; fi
  if [ "$got_status" = "$status" ] && [ "$got_out" = "$out" ] && [ $err_ok = 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name: status $got_status (want $status), stdout $got_out (want $out), stderr: $(cat "$tmp/err")"
  fi
}

# usage NAME FIRST-LINE-PATTERN -- command...: exit 2, nothing on standard output, and on standard
# error exactly one line naming the program, then the Try line.
usage() {
  local name=$1 pattern=$2
  shift 3
  local out status first second lines
  out=$("$@" 2>"$tmp/err")
  status=$?
  first=$(sed -n 1p "$tmp/err")
  second=$(sed -n 2p "$tmp/err")
  lines=$(wc -l < "$tmp/err")
  if [ "$status" = 2 ] && [ -z "$out" ] && [ "$lines" = 2 ] && [ "$second" = "$TRY" ] &&
     printf '%s\n' "$first" | grep -qE -- "^kvconvert: $pattern"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name: status $status (want 2), stdout '$out', stderr: $(cat "$tmp/err")"
  fi
}

# check NAME CONDITION-COMMAND...: for the rows that measure rather than compare bytes.
check() {
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}

printf 'a\tb\n' > "$tmp/tab.txt"
printf 'ab  cd    ef' > "$tmp/spaces.txt"
printf '"a    b"    c' > "$tmp/quoted.txt"
printf '\x83\x5c\tz' > "$tmp/sjis.txt"    # a Shift-JIS character whose second byte is 5C
printf '\x83\t' > "$tmp/lead-tab.txt"      # a Shift-JIS character whose second byte is a tab
printf 'a\tb\n' > "$tmp/-dash.txt"
mkdir "$tmp/dir"
touch "$tmp/unreadable.txt"; chmod 000 "$tmp/unreadable.txt"

# Conversions.
expect "to-space, width 8" 0 "$(hex 'a       b\n')" "-" -- "$K" to-space -t 8 "$tmp/tab.txt"
expect "to-space, start column 2" 0 "$(hex 'a b\n')" "-" -- "$K" to-space -t 4 -c 2 "$tmp/tab.txt"
expect "to-tab" 0 "$(hex 'ab\tcd\t  ef')" "-" -- "$K" to-tab "$tmp/spaces.txt"
expect "to-tab-strict keeps quoted spaces" 0 "$(hex '"a    b"\tc')" "-" -- "$K" to-tab-strict "$tmp/quoted.txt"
expect "Shift-JIS pair counts two" 0 "$(hex '\x83\x5c  z')" "-" -- "$K" to-space "$tmp/sjis.txt"
expect "tab second in a Shift-JIS pair" 0 "$(hex '\x83\t')" "-" -- "$K" to-space "$tmp/lead-tab.txt"
expect "single-byte code page" 0 "$(hex '\x83   ')" "-" -- "$K" to-space -p 1252 "$tmp/lead-tab.txt"
expect "files in order, each from the start column" 0 "$(hex 'a  b\na  b\n')" "-" -- "$K" to-space -c 1 "$tmp/tab.txt" "$tmp/tab.txt"
expect "standard input as -" 0 "$(hex 'a       b\n')" "-" -- sh -c "\"$K\" to-space -t 8 - < \"$tmp/tab.txt\""
expect "standard input among files" 0 "$(hex 'a b\na b\na b\n')" "-" -- sh -c "\"$K\" to-space -c 2 \"$tmp/tab.txt\" - \"$tmp/tab.txt\" < \"$tmp/tab.txt\""
expect "empty input" 0 "" "-" -- sh -c "\"$K\" to-tab < /dev/null"

# NUL bytes are text, as GNU expand and unexpand have them: one column, copied as they are.
# nul MODE OPTIONS INPUT WANT [GNU-COMMAND...]: INPUT and WANT in printf %b notation; where GNU
# defines the same result, its command is given and must give WANT too.
nul() {
  local mode=$1 options=$2 input=$3 want=$4
  shift 4
  expect "NUL: $mode $options on '$input'" 0 "$(hex "$want")" "-" -- \
    bash -c 'printf "%b" "$1" | "$2" $3' _ "$input" "$K" "$mode $options"
  if [ $# -gt 0 ]; then
    check "NUL: $* on '$input' agrees" \
      [ "$(printf '%b' "$input" | "$@" | od -An -tx1 | tr -d ' \n')" = "$(hex "$want")" ]
  fi
}
nul to-space "-t 4" 'a\0\tb' 'a\0  b' expand -t 4                       # between a tab and its stop
nul to-space "-t 4" '\0\0\0\0\t\0\n\0\t' '\0\0\0\0    \0\n\0   ' expand -t 4
nul to-tab "-t 4" '   \0    x' '   \0\tx' unexpand -a -t 4               # in a run of spaces
nul to-tab "-t 4" '\0\0  \0   x' '\0\0\t\0\tx' unexpand -a -t 4
nul to-tab-strict "-t 4" '"\0  "   x' '"\0  "\tx'                      # in a string
nul to-tab "-t 4" '"\0  "   x' '"\0\t"\tx'
nul to-space "-t 4" '\x81\0\tb' '\x81\0  b' expand -t 4                # a lead byte, then NUL
nul to-space "-t 4" '\x1a\x81\x82\0\tb' '\x1a\x81\x82\0    b' expand -t 4  # in an escape's place
nul to-space "-t 4 -p utf-8" '\xe6\x97\0\tx' '\xe6\x97\0 x' expand -t 4   # in a UTF-8 sequence
nul to-space "-t 4 -i" '\t\0\tx' '    \0\tx'                          # it ends the leading blanks
# NULs at the cuts of kvconvert's 1 MiB blocks and around them, through every mode: to-space as
# GNU expand, and the to-tab modes keeping every column (their output expands to the same).
awk 'BEGIN { srand(7); for (i = 0; i < 60000; i++) { n = int(rand() * 8); s = "";
  for (j = 0; j < n; j++) { r = rand(); s = s (r < 0.3 ? "\t" : r < 0.5 ? "@" : r < 0.7 ? "    " : "ab ") }
  print s "x" } }' | tr '@' '\000' > "$tmp/nul-blocks.txt"
{ head -c 1048574 "$tmp/nul-blocks.txt"; printf '\0 \0\t\0    \0\t'; tail -c +1048575 "$tmp/nul-blocks.txt"; } > "$tmp/nul-cut.txt"
expand -t 4 "$tmp/nul-cut.txt" > "$tmp/nul-cut.expanded"
check "NUL at block cuts: to-space as GNU expand" cmp -s <("$K" to-space "$tmp/nul-cut.txt") "$tmp/nul-cut.expanded"
for mode in to-tab to-tab-strict; do
  check "NUL at block cuts: $mode keeps every column" \
    cmp -s <("$K" "$mode" "$tmp/nul-cut.txt" | expand -t 4) "$tmp/nul-cut.expanded"
done
check "NUL at block cuts: to-tab converts" [ "$("$K" to-tab "$tmp/nul-cut.txt" | wc -c)" -lt "$(wc -c < "$tmp/nul-cut.txt")" ]

# Every form of every option, and options anywhere among the arguments.
for form in "-t 8" "-t8" "--tabs=8" "--tabs 8" "--tab=8"; do
  # shellcheck disable=SC2086
  expect "tab width as $form" 0 "$(hex 'a       b\n')" "-" -- "$K" to-space $form "$tmp/tab.txt"
done
for form in "-c 2" "-c2" "--start-column=2" "--start-column 2"; do
  # shellcheck disable=SC2086
  expect "start column as $form" 0 "$(hex 'a b\n')" "-" -- "$K" to-space $form "$tmp/tab.txt"
done
printf '\xe6\x97\xa5\tx' > "$tmp/nichi.txt"  # U+65E5, two columns in UTF-8; 932 sees a pair and a byte
for form in "-p utf-8" "-pUTF-8" "--code-page=utf8" "--code-page 65001" "-p Utf-8"; do
  # shellcheck disable=SC2086
  expect "UTF-8 as $form" 0 "$(hex '\xe6\x97\xa5  x')" "-" -- "$K" to-space $form "$tmp/nichi.txt"
done
expect "code page 932 after UTF-8: the last one counts" 0 "$(hex '\xe6\x97\xa5 x')" "-" -- "$K" to-space -p utf-8 -p 932 "$tmp/nichi.txt"
for form in "-i" "--initial" "--init" "--first-only" "--first"; do
  expect "leading blanks only as $form" 0 "$(hex '    a\tb')" "-" -- bash -c "printf '\\ta\\tb' | \"$K\" to-space $form"
done
# -a/--all is what the to-tab modes do anyway; with -i (GNU's --first-only) only the leading
# blanks are converted, whichever comes first.
for form in "-a" "--all"; do
  expect "$form changes nothing" 0 "$(hex '\tx\ty')" "-" -- bash -c "printf '    x   y' | \"$K\" to-tab $form"
  expect "$form with -i" 0 "$(hex '\tx   y')" "-" -- bash -c "printf '    x   y' | \"$K\" to-tab $form -i"
  expect "-i with $form" 0 "$(hex '\tx   y')" "-" -- bash -c "printf '    x   y' | \"$K\" to-tab -i $form"
done
expect "options after the files" 0 "$(hex 'a       b\n')" "-" -- "$K" to-space "$tmp/tab.txt" -t 8
expect "options before the mode" 0 "$(hex 'a       b\n')" "-" -- "$K" -t 8 to-space "$tmp/tab.txt"
expect "options between files" 0 "$(hex 'a b\na b\n')" "-" -- "$K" to-space "$tmp/tab.txt" -c 2 "$tmp/tab.txt"
expect "-- ends the options" 0 "$(hex 'a       b\n')" "-" -- sh -c "cd \"$tmp\" && \"$K\" to-space -t 8 -- -dash.txt"
expect "-- before the mode" 0 "$(hex 'a       b\n')" "-" -- sh -c "cd \"$tmp\" && \"$K\" -t 8 -- to-space -dash.txt"

# -i: only the blanks from the start of each line up to its first other character.
expect "to-space -i" 0 "$(hex '    a\tb\n     c\t')" "-" -- bash -c "printf '\\ta\\tb\\n\\t c\\t' | \"$K\" to-space -i"
expect "to-space -i, start column" 0 "$(hex '  a\tb')" "-" -- bash -c "printf '\\ta\\tb' | \"$K\" to-space -i -c 2"
expect "to-tab -i" 0 "$(hex '\t\ta       b\n\tx    ')" "-" -- bash -c "printf '        a       b\\n    x    ' | \"$K\" to-tab -i"
expect "to-tab -i, a blank line" 0 "$(hex '\t\n\t\ty')" "-" -- bash -c "printf '    \\n        y' | \"$K\" to-tab -i"
expect "to-tab -i leaves the strict rule out" 0 "$(hex ' \tabc \ty')" "-" -- bash -c "printf ' \\tabc \\ty' | \"$K\" to-tab -i -c 3"
expect "to-tab-strict -i, strict in the leading blanks only" 0 "$(hex '\t\tabc \ty')" "-" -- bash -c "printf ' \\tabc \\ty' | \"$K\" to-tab-strict -i -c 3"
expect "to-tab-strict without -i" 0 "$(hex '\t\tabc\t\ty')" "-" -- bash -c "printf ' \\tabc \\ty' | \"$K\" to-tab-strict -c 3"

# UTF-8: columns by display width; invalid bytes pass unchanged; only ASCII blanks are blanks.
printf '// \xe6\x97\xa5\xe6\x9c\xac\tx\n' > "$tmp/comment.txt"  # "// 日本" then a tab
expect "UTF-8 Japanese comment before a tab" 0 "$(hex '// \xe6\x97\xa5\xe6\x9c\xac x\n')" "-" -- "$K" to-space -t 8 -p utf-8 "$tmp/comment.txt"
expect "the same comment read as 932 is wrong" 0 "$(hex '// \xe6\x97\xa5\xe6\x9c\xac       x\n')" "-" -- "$K" to-space -t 8 "$tmp/comment.txt"
expect "UTF-8 to-tab after wide characters" 0 "$(hex '\xe6\x97\xa5\xe6\x9c\xac\tx')" "-" -- bash -c "printf '\\xe6\\x97\\xa5\\xe6\\x9c\\xac    x' | \"$K\" to-tab -t 8 -p utf-8"
expect "UTF-8 combining mark takes no column" 0 "$(hex 'e\xcc\x81   x')" "-" -- bash -c "printf 'e\\xcc\\x81\\tx' | \"$K\" to-space -p utf-8"
expect "UTF-8 no-break space takes one column" 0 "$(hex '\xc2\xa0   x')" "-" -- bash -c "printf '\\xc2\\xa0\\tx' | \"$K\" to-space -p utf-8"
expect "UTF-8 emoji takes two columns" 0 "$(hex '\xf0\x9f\x98\x80  x')" "-" -- bash -c "printf '\\xf0\\x9f\\x98\\x80\\tx' | \"$K\" to-space -p utf-8"
expect "UTF-8 invalid bytes pass unchanged, one column each" 0 "$(hex '\xe3\x81\xff\x80\xc0\xaf    x')" "-" -- bash -c "printf '\\xe3\\x81\\xff\\x80\\xc0\\xaf\\tx' | \"$K\" to-space -t 10 -p utf-8"
expect "U+3000 is two columns, not a blank" 0 "$(hex '\xe3\x80\x80\tx')" "-" -- bash -c "printf '\\xe3\\x80\\x80  x' | \"$K\" to-tab -p utf-8"
expect "U+3000 ends the leading blanks" 0 "$(hex '    \xe3\x80\x80\tx')" "-" -- bash -c "printf '\\t\\xe3\\x80\\x80\\tx' | \"$K\" to-space -i -p utf-8"

# A pipe that pauses: what it gave is converted and written before it ends.
mkfifo "$tmp/fifo"
"$K" to-space < "$tmp/fifo" > "$tmp/live.out" &
live_pid=$!
exec 3> "$tmp/fifo"
printf 'a\tb\n' >&3
for _ in $(seq 50); do [ -s "$tmp/live.out" ] && break; sleep 0.1; done
live=$(od -An -tx1 "$tmp/live.out" | tr -d ' \n')
exec 3>&-
wait "$live_pid"
check "a pausing pipe's text is written at once" [ "$live" = "$(hex 'a   b\n')" ]

# Tab-stop lists, as GNU expand and unexpand take them. Columns: 0123456789
# lists MODE TABS INPUT EXPECTED [OPTION...]: INPUT and EXPECTED in printf %b notation.
lists() {
  local mode=$1 tabs=$2 input=$3 want=$4
  shift 4
  expect "$mode -t '$tabs' $* on '$input'" 0 "$(hex "$want")" "-" -- \
    bash -c 'printf "%b" "$1" | "$2" "$3" -t "$4" "${@:5}"' _ "$input" "$K" "$mode" "$tabs" "$@"
}
lists to-space 3,6 '\ta\tb\tc\n' '   a  b c\n'           # one space past the last stop
lists to-space "3 6" '\ta\tb\tc\n' '   a  b c\n'           # blanks between stops
lists to-space ,,3,,6, '\ta\tb\tc\n' '   a  b c\n'         # leading and doubled separators
lists to-space 3 '\ta\tb\tc\n' '   a  b c\n' -t 6          # several -t add up
lists to-space 2,5,/4 '\ta\tb\tc\td' '  a  b  c   d'       # then every multiple of 4
lists to-space 1,+8 '\ta\tb' ' a       b'                   # then every 8 after 1
lists to-space /3 '\ta\tb' '   a  b'                        # a repeat alone is one width
lists to-space +3 '\ta\tb' '   a  b'
lists to-space 4,/0 '\ta\tb' '    a   b'                    # a repeat of 0 is none
lists to-space '4,/ 3' '\ta\tb' '    a b'                     # blanks after the / are skipped
lists to-space '' '\ta\tb' '    a   b'                        # an empty list keeps the stops
lists to-space , '\ta\tb' '    a   b'
lists to-space 3,6 '\tx' '  x' -c 4                         # start column between stops
lists to-space 3,6 ' \ta\tb' '   a\tb' -i                   # leading blanks only
lists to-space 3,6 '\x83\x5c\tx' '\x83\x5c x'               # a Shift-JIS pair is two columns
lists to-space 3,6 '\xe6\x97\xa5\tx' '\xe6\x97\xa5 x' -p utf-8
lists to-tab 3,6 'a  b  c  d' 'a\tb\tc  d'                  # blanks past the last stop stay
lists to-tab 2,5,/4 'abcd    x' 'abcd \tx'                  # a single space before 5 stays
lists to-tab-strict 2,5,/4 'abcd    x' 'abcd\t\tx'          # ... unless 5 to 8 of spaces follow
lists to-tab-strict 2,5,/4 'abcd   x' 'abcd   x'
lists to-tab-strict 3,6 '"  "  x' '"  "\tx'                  # quoted spaces stay
lists to-tab 3,6 '      x\n      x' '\t\tx\n\t\tx' -i
# Streaming: a text of several blocks against GNU expand, whose rules for tabs are the same on
# ASCII text without backspaces.
awk 'BEGIN { srand(5); for (i = 0; i < 60000; i++) { n = int(rand() * 6); s = "";
  for (j = 0; j < n; j++) s = s (rand() < 0.5 ? "\t" : "ab "); print s "x" } }' > "$tmp/blocks.txt"
check "a list over many blocks matches GNU expand" \
  cmp -s <("$K" to-space -t 2,5,9,/4 "$tmp/blocks.txt") <(expand -t 2,5,9,/4 "$tmp/blocks.txt")
usage "stops not ascending" "invalid tab stops '4,3': the tab stops must be ascending$" -- "$K" to-space -t 4,3
usage "a stop twice" "invalid tab stops '4,4': the tab stops must be ascending$" -- "$K" to-space -t 4,4
usage "stops not ascending over two -t" "invalid tab stops '4': the tab stops must be ascending, and an earlier -t ends at 8$" -- "$K" to-space -t 8 -t 4
usage "a stop of 0" "invalid tab stops '4,0': a tab stop cannot be 0$" -- "$K" to-space -t 4,0
usage "a stop too large" "invalid tab stops '4,2147483648': a tab stop cannot be greater than 2147483647$" -- "$K" to-space -t 4,2147483648
usage "a stray character" "invalid tab stops '4,8x': '8x' is not a number$" -- "$K" to-space -t 4,8x
usage "a repeat not last" "invalid tab stops '/4,8': only the last stop may have a '/'$" -- "$K" to-space -t /4,8
usage "a repeat inside a number" "invalid tab stops '4/8': '4/8' is not a number: '/' and '\\+' go before the last number$" -- "$K" to-space --tabs=4/8
usage "two repeats" "invalid tab stops '\+4': only the last stop may have a '/' or '\+'$" -- "$K" to-space -t 2,/8 -t +4

# --check on a small tree: one line per file that would change, in the order given; exit 0
# (none would), 1 (some would) or 2 (trouble, which wins).
mkdir -p "$tmp/tree/src"
printf 'int x;\n  y;\n' > "$tmp/tree/src/clean.c"          # no tab, no space run to a stop
printf 'a\n\tb\n' > "$tmp/tree/src/one.c"                # line 2
printf '\ta\nb\n\tc\n\td' > "$tmp/tree/many.c"          # lines 1, 3 and 4, the last without a line feed
printf 'a\n\n\n\tb' > "$tmp/tree/last.c"                # only the last line
printf 'x\n\0\t' > "$tmp/tree/zero-byte.c"
printf 'a    b\n  c\n' > "$tmp/tree/spaces.txt"            # to-tab: line 1 only
in_tree() { (cd "$tmp/tree" && "$K" "$@"); }
expect "check: nothing would change" 0 "" "-" -- in_tree to-space --check src/clean.c
expect "check: files in the order given" 1 "$(hex 'many.c:1: 3 lines would change\nsrc/one.c:2: 1 lines would change\nlast.c:4: 1 lines would change\n')" "-" -- \
  in_tree to-space --check many.c src/clean.c src/one.c last.c
expect "check: to-tab" 1 "$(hex 'spaces.txt:1: 1 lines would change\n')" "-" -- in_tree to-tab --check spaces.txt src/clean.c
expect "check: to-tab-strict" 1 "$(hex 'spaces.txt:1: 1 lines would change\n')" "-" -- in_tree to-tab-strict --check spaces.txt
expect "check: a tab width where nothing changes" 0 "" "-" -- in_tree to-tab -t 8 --check spaces.txt
expect "check: with -i, later tabs stay" 0 "" "-" -- bash -c "printf 'a\\tb\\n' | \"$K\" to-space -i --check"
expect "check: a tab-stop list" 1 "$(hex 'src/one.c:2: 1 lines would change\n')" "-" -- in_tree to-space -t 2,5 --check src/one.c
expect "check: standard input" 1 "$(hex 'standard input:2: 1 lines would change\n')" "-" -- sh -c "\"$K\" to-space --check < \"$tmp/tree/src/one.c\""
expect "check: - among files" 1 "$(hex 'src/one.c:2: 1 lines would change\nstandard input:1: 3 lines would change\n')" "-" -- \
  sh -c "cd \"$tmp/tree\" && \"$K\" to-space --check src/clean.c src/one.c - < many.c"
expect "check: a missing file is trouble, the others still checked" 2 "$(hex 'many.c:1: 3 lines would change\n')" "^kvconvert: nope.c: No such file or directory$" -- \
  in_tree to-space --check nope.c many.c
expect "check: a directory stands for its files, then the summary" 1 "$(hex 'src/one.c:2: 1 lines would change\n')" "^kvconvert: 2 files, 1 would change$" -- \
  in_tree to-space --check src
expect "check: a NUL byte is text" 1 "$(hex 'zero-byte.c:2: 1 lines would change\n')" "-" -- \
  in_tree to-space --check zero-byte.c
expect "diff: a NUL byte is text" 1 "$(hex '--- a/zero-byte.c\n+++ b/zero-byte.c\n@@ -1,2 +1,2 @@\n x\n-\0\t\n\\ No newline at end of file\n+\0   \n\\ No newline at end of file\n')" "-" -- \
  in_tree to-space --diff zero-byte.c
expect "check: the report cannot be written" 2 "" "^kvconvert: standard output: No space left on device$" -- sh -c "cd \"$tmp/tree\" && \"$K\" to-space --check many.c > /dev/full"
expect "check: nothing written on a file" 1 "$(hex "$(cat "$tmp/tree/many.c")")" "-" -- sh -c "cd \"$tmp/tree\" && \"$K\" to-space --check many.c > /dev/null; s=\$?; cat many.c; exit \$s"

# --in-place: each file replaced by its converted text; one that needs no change is not written.
# (tests/cli/rewrite/in_place_test.sh has the faults, links, permissions and signals.)
mkdir "$tmp/rewrite"
printf 'a\tb\n' > "$tmp/rewrite/a.c"
printf '\tc\n' > "$tmp/rewrite/b.c"
printf 'no tabs\n' > "$tmp/rewrite/clean.c"
printf 'x\0\ty' > "$tmp/rewrite/zero-byte.c"
# bytes FILE: the file's bytes in hex.
bytes() { od -An -tx1 "$1" | tr -d ' \n'; }
expect "in place: nothing on standard output" 0 "" "-" -- "$K" to-space -t 8 --in-place "$tmp/rewrite/a.c"
check "in place: the file converted" [ "$(bytes "$tmp/rewrite/a.c")" = "$(hex 'a       b\n')" ]
expect "in place: several files" 0 "" "-" -- \
  "$K" to-tab -t 8 --in-place "$tmp/rewrite/a.c" "$tmp/rewrite/zero-byte.c" "$tmp/rewrite/b.c" "$tmp/rewrite/clean.c"
check "in place: the files converted" \
  [ "$(bytes "$tmp/rewrite/a.c")$(bytes "$tmp/rewrite/b.c")" = "$(hex 'a\tb\n\tc\n')" ]
expect "in place: a file holding NUL bytes" 0 "" "-" -- "$K" to-space -t 4 --in-place "$tmp/rewrite/zero-byte.c"
check "in place: that file converted whole" [ "$(bytes "$tmp/rewrite/zero-byte.c")" = "$(hex 'x\0  y')" ]
check "in place: the file that needed no change as it was" [ "$(bytes "$tmp/rewrite/clean.c")" = "$(hex 'no tabs\n')" ]
expect "in place: a missing file" 1 "" "^kvconvert: .*nope.c: No such file or directory$" -- "$K" to-space --in-place "$tmp/rewrite/nope.c"
expect "in place: standard input is refused" 1 "" "^kvconvert: standard input: cannot be rewritten in place; name the file instead of -$" -- \
  sh -c "\"$K\" to-space --in-place - < \"$tmp/tab.txt\""
check "in place: no temporary file left" [ -z "$(find "$tmp/rewrite" -name '.*kvconvert*')" ]

# Version and help.
expect "version" 0 "$(hex "kvconvert (KvFilter) $VERSION\n")" "-" -- sh -c "\"$K\" --version | head -n 1"
expect "version after other options" 0 "$(hex "kvconvert (KvFilter) $VERSION\n")" "-" -- sh -c "\"$K\" to-space -t 8 --version | head -n 1"
"$K" --help > "$tmp/help.txt" 2>&1
for word in "Usage: kvconvert MODE" "--tabs=LIST" "--start-column=N" "--code-page=CP" "--initial" "--first-only" \
            "--all" "--in-place" "--check" "NAME:LINE: N lines would change" "--help" "--version" "to-space" "to-tab " \
            "to-tab-strict" "UTF-8" "Unicode [0-9]+\.[0-9]+" "Exit status:"; do
  check "help names $word" grep -qE -- "$word" "$tmp/help.txt"
done
expect "help written" 0 "" "-" -- sh -c "\"$K\" -h > /dev/null"
expect "help cannot be written" 1 "" "-" -- sh -c "\"$K\" --help > /dev/full"

# Command-line errors: one line naming the program, the Try line, exit 2.
usage "no mode" "missing mode" -- "$K"
usage "no mode, only options" "missing mode" -- "$K" -t 8
usage "unknown mode" "unknown mode 'sideways'" -- "$K" sideways
usage "unknown option" "invalid option -- 'x'" -- "$K" to-tab -x
usage "unknown long option" "unrecognized option '--frobnicate'" -- "$K" to-tab --frobnicate
usage "missing tab width" "option requires an argument -- 't'" -- "$K" to-space -t
usage "missing tab width, long form" "option '--tabs' requires an argument" -- "$K" to-space --tabs
usage "argument to a flag" "option '--initial' doesn't allow an argument" -- "$K" to-space --initial=yes
usage "tab width 0" "invalid tab width '0'" -- "$K" to-space -t 0
usage "tab width not a number" "invalid tab width 'four'" -- "$K" to-space -t four
usage "tab width too large" "invalid tab width '2147483648'" -- "$K" to-space -t 2147483648
usage "negative start column" "invalid start column '-1'" -- "$K" to-space -c -1
usage "code page out of range" "invalid code page '70000'" -- "$K" to-space -p 70000
usage "code page by an unknown name" "invalid code page 'latin1'" -- "$K" to-space -p latin1
usage "check and in place together" "--check and --in-place cannot be used together$" -- "$K" to-space --check --in-place "$tmp/tab.txt"
usage "in place and check together" "--check and --in-place cannot be used together$" -- "$K" --in-place to-space "$tmp/tab.txt" --check
usage "in place without files" "--in-place needs the names of the files to rewrite$" -- "$K" to-space --in-place
usage "in place with an argument" "option '--in-place' doesn't allow an argument" -- "$K" to-space --in-place=yes "$tmp/tab.txt"

# Runtime errors: kvconvert: NAME: REASON, exit 1; the other files are still converted.
expect "missing file" 1 "" "^kvconvert: .*nope.txt: No such file or directory$" -- "$K" to-space "$tmp/nope.txt"
expect "missing file among others" 1 "$(hex 'a   b\na   b\n')" "nope.txt: No such file" -- "$K" to-space "$tmp/tab.txt" "$tmp/nope.txt" "$tmp/tab.txt"
usage "directory without --check, --diff or --in-place" ".*dir: is a directory: name directories only with --check, --diff or --in-place$" -- \
  "$K" to-space "$tmp/dir"
expect "full disk" 1 "" "^kvconvert: standard output: No space left on device$" -- sh -c "\"$K\" to-space \"$tmp/tab.txt\" > /dev/full"
if [ "$(id -u)" -ne 0 ]; then
  expect "unreadable file" 1 "" "unreadable.txt: Permission denied" -- "$K" to-space "$tmp/unreadable.txt"
fi

# Memory: the process's own peak (GNU time's %M, KiB) on a 300 MiB line without a line feed,
# made on the fly, and on a result of 2 GiB from three bytes. Each must stay well under 64 MiB.
LIMIT_KIB=$((64 * 1024))
peak() { sed -n 's/^peak \([0-9]*\)$/\1/p' "$tmp/time"; }
under_limit() {
  local kib
  kib=$(peak)
  echo "peak memory of kvconvert: ${kib:-unknown} KiB"
  [ -n "$kib" ] && [ "$kib" -lt "$LIMIT_KIB" ]
}
# measured COMMAND...: runs it under GNU time; kvconvert.exe's peak would be Wine's, so not there.
measured() {
  if [ -n "$RUNNER" ]; then "$@"; else /usr/bin/time -f 'peak %M' -o "$tmp/time" "$@"; fi
}
WINE_PEAK="under Wine the peak measured would be Wine's own"
big=$((300 * 1024 * 1024))
out=$( { printf '\t'; head -c "$big" /dev/zero | tr '\0' a; printf '\tb'; } |
       measured "$K" to-space -t 8 | cksum)
want=$( { printf '        '; head -c "$big" /dev/zero | tr '\0' a; printf '        b'; } | cksum)
check "300 MiB line through to-space" [ "$out" = "$want" ]
native_only "300 MiB line through to-space: peak memory" "$WINE_PEAK" &&
  check "300 MiB line through to-space: peak memory" under_limit
out=$(head -c "$big" /dev/zero | tr '\0' ' ' | measured "$K" to-tab -t 8 | cksum)
want=$(head -c $((big / 8)) /dev/zero | tr '\0' '\t' | cksum)
check "300 MiB of spaces through to-tab" [ "$out" = "$want" ]
native_only "300 MiB of spaces through to-tab: peak memory" "$WINE_PEAK" &&
  check "300 MiB of spaces through to-tab: peak memory" under_limit
out=$(printf 'a\tb' | measured "$K" to-space -t 2147483647 | wc -c)
check "tab width 2147483647 writes 2147483648 bytes (got $out)" [ "$out" -eq 2147483648 ]
native_only "tab width 2147483647: peak memory" "$WINE_PEAK" &&
  check "tab width 2147483647: peak memory" under_limit

if [ -n "$RUNNER" ]; then
  # shellcheck source=tests/cli/win_cases.sh
  source "$(dirname "$0")/win_cases.sh"
  echo "$skipped rows skipped for kvconvert.exe"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
