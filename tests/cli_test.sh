#!/usr/bin/env bash
# kvconvert from the outside: conversions, and every error a person can meet, each with its
# message and exit status.
set -u
K=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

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

printf 'a\tb\n' > "$tmp/tab.txt"
printf 'ab  cd    ef' > "$tmp/spaces.txt"
printf 'x\0y' > "$tmp/nul.txt"
printf '"a    b"    c' > "$tmp/quoted.txt"
printf '\x83\x5c\tz' > "$tmp/sjis.txt"
printf '\x83\t' > "$tmp/lead-tab.txt"
printf '\t\t\t\t\t\t\t\t\t\t' > "$tmp/ten-tabs.txt"
mkdir "$tmp/dir"
touch "$tmp/unreadable.txt"; chmod 000 "$tmp/unreadable.txt"

expect "to-space, width 8" 0 "6120202020202020620a" "-" -- "$K" to-space -t 8 "$tmp/tab.txt"
expect "to-space, start column 2" 0 "6120620a" "-" -- "$K" to-space -t 4 -c 2 "$tmp/tab.txt"
expect "to-tab" 0 "61620963640920206566" "-" -- "$K" to-tab "$tmp/spaces.txt"
expect "to-tab-strict keeps quoted spaces" 0 "22612020202062220963" "-" -- "$K" to-tab-strict "$tmp/quoted.txt"
expect "Shift-JIS pair counts two" 0 "835c20207a" "-" -- "$K" to-space "$tmp/sjis.txt"
expect "tab second in a Shift-JIS pair" 0 "8309" "-" -- "$K" to-space "$tmp/lead-tab.txt"
expect "single-byte code page" 0 "83202020" "-" -- "$K" to-space -p 1252 "$tmp/lead-tab.txt"
expect "files in order, each from the start column" 0 "612020620a612020620a" "-" -- "$K" to-space -c 1 "$tmp/tab.txt" "$tmp/tab.txt"
expect "standard input as -" 0 "6120202020202020620a" "-" -- sh -c "\"$K\" to-space -t 8 - < \"$tmp/tab.txt\""
expect "empty input" 0 "" "-" -- sh -c "\"$K\" to-tab < /dev/null"
expect "no mode" 2 "" "no mode given" -- "$K"
expect "unknown mode" 2 "" "unknown mode \"sideways\"" -- "$K" sideways
expect "unknown option" 2 "" "unknown option -x" -- "$K" to-tab -x
expect "tab width 0" 2 "" "-t needs a tab width from 1" -- "$K" to-space -t 0
expect "tab width not a number" 2 "" "not \"four\"" -- "$K" to-space -t four
expect "tab width too large" 2 "" "-t needs" -- "$K" to-space -t 2147483648
expect "missing tab width" 2 "" "-t needs" -- "$K" to-space -t
expect "negative start column" 2 "" "-c needs a start column" -- "$K" to-space -c -1
expect "code page out of range" 2 "" "-p needs a code page" -- "$K" to-space -p 70000
expect "missing file" 1 "" "cannot open .*nope.txt: No such file" -- "$K" to-space "$tmp/nope.txt"
expect "directory" 1 "" "is a directory" -- "$K" to-space "$tmp/dir"
expect "NUL byte" 1 "" "NUL byte at offset 1" -- "$K" to-tab "$tmp/nul.txt"
expect "full disk" 1 "" "cannot write the output: No space left on device" -- sh -c "\"$K\" to-space \"$tmp/tab.txt\" > /dev/full"
if [ "$(id -u)" -ne 0 ]; then
  expect "unreadable file" 1 "" "Permission denied" -- "$K" to-space "$tmp/unreadable.txt"
fi
expect "result too large" 1 "" "would become up to 21474836471 bytes at tab width 2147483647" -- "$K" to-space -t 2147483647 "$tmp/ten-tabs.txt"
expect "help" 0 "" "-" -- sh -c "\"$K\" --help > /dev/null"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
