#!/usr/bin/env bash
# The stand-in editor from the outside, under Wine: a conversion through the DLL, the table
# listing, and each error a person can meet, with its message and exit status.
set -u
WINE_RUN=$1
BIN=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

# expect NAME STATUS STDOUT-HEX-OR-PATTERN STDERR-PATTERN -- kvhost arguments...
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  "$WINE_RUN" "$BIN/kvhost.exe" "$@" > "$tmp/out" 2> "$tmp/err"
  local got_status=$?
  # wine-run.sh sends the program's standard error along with its output.
  local got_hex
  got_hex=$(od -An -tx1 "$tmp/out" | tr -d ' \n')
  if [ "$got_status" = "$status" ] && { [ "$got_hex" = "$out" ] || grep -qE -- "$out" "$tmp/out"; } &&
     { [ -z "$err" ] || grep -qE -- "$err" "$tmp/out"; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name: status $got_status (want $status), output: $(head -c 400 "$tmp/out")"
  fi
}

printf 'a\tb\n' > "$tmp/tab.txt"
printf 'x\0y' > "$tmp/zero-byte.txt"  # not nul.txt: NUL is a device name on Windows
mkdir "$tmp/folder"
tab=$(winepath -w "$tmp/tab.txt" 2>/dev/null)
zero=$(winepath -w "$tmp/zero-byte.txt" 2>/dev/null)
folder=$(winepath -w "$tmp/folder" 2>/dev/null)

expect "ToSpace through the DLL" 0 "6120202020202020620a" "" -- -t 8 ToSpace "$tab"
expect "start column" 0 "6120620a" "" -- -t 4 -c 2 ToSpace "$tab"
expect "list" 0 "ToTabStrict +T +Space -> Tab\(strict\)" "interface version 1.1" -- --list
expect "help" 0 "Usage: kvhost" "Exit status" -- --help
expect "version" 0 "^kvhost \(KvFilter\) [0-9]+\.[0-9]+\.[0-9]+$" "" -- --version
# The result is unchanged; the figures go to standard error, which wine-run.sh passes along.
expect "time" 0 "^a {7}b$" "^kvhost: time: ToSpace [0-9]+\.[0-9]{3} ms; allocating and touching [0-9]+ bytes [0-9]+\.[0-9]{3} ms" -- --time -t 8 ToSpace "$tab"
expect "no filter" 2 "no filter named" "see kvhost --help" --
expect "unknown filter" 4 "no filter named \"ToNothing\"" "it has ToSpace, ToTab, ToTabStrict" -- ToNothing "$tab"
expect "bad tab width" 2 "-t needs a whole number" "not \"four\"" -- -t four ToSpace "$tab"
expect "code page out of range" 2 "-p needs a code page" "" -- -p 70000 ToSpace "$tab"
expect "unknown option" 2 "unknown option --bogus" "" -- --bogus ToSpace "$tab"
expect "missing file" 3 "cannot open" "" -- ToSpace 'Z:\no\such\file.txt'
expect "NUL byte" 3 "NUL byte at offset 1" "" -- ToTab "$zero"
expect "directory" 3 "is a directory" "" -- ToTab "$folder"
expect "standard input" 0 "" "" -- ToTab -
expect "library that does not load" 4 "cannot load" "" -- --library 'Z:\no\such\KvFilter.kvf' ToSpace "$tab"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
