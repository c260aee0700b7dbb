# The Windows cases, sourced by kvconvert_test.sh for kvconvert.exe after the shared rows, with their
# helpers and counters: $K runs kvconvert.exe through $RUNNER, $EXE is the program itself.
# shellcheck shell=bash disable=SC2154
w=$tmp/win
mkdir "$w"
PROBE=$(dirname "$EXE")/win_probe.exe
probe() { "$RUNNER" "$PROBE" "$@"; }
# attrib FLAGS NAME: Windows' own attrib on a file of $w, named from its folder (attrib would
# take a Unix path's slashes for its switches).
attrib() { (cd "$w" && "$RUNNER" attrib "$@" | tr -d '\r'); }
# The temporary files of --in-place left in a folder (there must be none).
leftovers() { find "$1" -name '*.kvconvert-*' | wc -l; }
# Ends the probe started as the coprocess HOLDER, by ending its standard input.
let_go() {
  local fd=${HOLDER[1]}
  exec {fd}>&-
  wait "$HOLDER_PID"
}
# same FILE PRINTF-STRING: FILE holds exactly those bytes.
same() { [ "$(od -An -tx1 "$1" | tr -d ' \n')" = "$(hex "$2")" ]; }

# Unicode names: they come in as UTF-16, are opened by their UTF-16 names and are named right in
# messages and --check lines, whatever the ANSI code page. Wine's is 1252 in this locale, which
# has no Japanese at all, and 932 in a Japanese one.
printf 'a\tb\n' > "$w/日本語.txt"
japanese_names() {
  local page
  page=$(probe acp | tr -d '\r')
  echo "ANSI code page for the Japanese names: $page"
  expect "Japanese name, code page $page" 0 "$(hex 'a       b\n')" "-" -- "$K" to-space -t 8 "$w/日本語.txt"
  expect "missing Japanese name named in the message, code page $page" 1 "" \
    "^kvconvert: $w/存在しない\.txt: No such file or directory$" -- "$K" to-space "$w/存在しない.txt"
  expect "Japanese name in a --check line, code page $page" 1 \
    "$(hex "$w/日本語.txt:1: 1 lines would change\n")" "-" -- "$K" to-space --check "$w/日本語.txt"
}
japanese_names
if mkdir "$tmp/locale" && localedef -i ja_JP -f UTF-8 "$tmp/locale/ja_JP.UTF-8" >/dev/null 2>&1; then
  export LOCPATH=$tmp/locale KVF_WINE_LOCALE=ja_JP.UTF-8
  japanese_names
  unset LOCPATH KVF_WINE_LOCALE
else
  native_only "Japanese names under code page 932" "localedef cannot make ja_JP.UTF-8 here" || true
fi

# Wildcards: cmd.exe leaves them to the program, which expands * and ? in the last component
# of each FILE, sorted as dir sorts (letter case aside), keeping the folder as it was written.
mkdir "$w/wild"
printf 'b\t|\n' > "$w/wild/b.txt"
printf 'a\t|\n' > "$w/wild/a.txt"
printf 'C\t|\n' > "$w/wild/C.txt"
printf '\xe6\x97\xa5\t|\n' > "$w/wild/日記.txt"  # U+65E5, two columns
printf 'x\t|\n' > "$w/wild/a.dat"
expect "wildcard, sorted" 0 "$(hex 'a   |\nb   |\nC   |\n\xe6\x97\xa5  |\n')" "-" -- \
  sh -c "cd \"$w/wild\" && \"$K\" to-space -p utf-8 '*.txt'"
expect "wildcard with its folder" 0 "$(hex 'x   |\na   |\n')" "-" -- "$K" to-space "$w/wild/a.*"
expect "? is one character" 0 "$(hex 'a   |\nb   |\nC   |\n')" "-" -- "$K" to-space "$w/wild/?.txt"
expect "wildcard in a Japanese name" 0 "$(hex '\xe6\x97\xa5  |\n')" "-" -- "$K" to-space -p utf-8 "$w/wild/日*"
expect "expanded names in --check lines" 1 "$(hex "$w/wild/a.dat:1: 1 lines would change\n$w/wild/a.txt:1: 1 lines would change\n")" "-" -- \
  "$K" to-space --check "$w/wild/a.*"
expect "a pattern that matches nothing is an error for that name" 1 "$(hex 'a   |\n')" \
  "^kvconvert: $w/wild/\*\.none: No such file or directory$" -- "$K" to-space "$w/wild/*.none" "$w/wild/a.txt"
# Only FILEs are expanded: here '?' would match the file 8, and 'to-*' the file to-x.
printf 'a\tb' > "$w/wild/8"
printf 'a\tb' > "$w/wild/to-x"
usage "a wildcard in an option's value is left alone" "invalid tab width '\?'" -- \
  sh -c "cd \"$w/wild\" && \"$K\" to-space -t '?' a.txt"
usage "a wildcard in the mode is left alone" "unknown mode 'to-\*'" -- sh -c "cd \"$w/wild\" && \"$K\" 'to-*'"

# Binary standard streams: CR LF stays CR LF, and Ctrl-Z (1A) is one column of text, not the
# end of it.
expect "CR LF through standard input and output, to-space" 0 "$(hex 'a   b\r\n\x1a   c\r\n')" "-" -- \
  bash -c "printf 'a\\tb\\r\\n\\x1a\\tc\\r\\n' | \"$K\" to-space"
expect "CR LF through standard input and output, to-tab" 0 "$(hex '\tx\r\n\ty  \r\n')" "-" -- \
  bash -c "printf '    x\\r\\n    y  \\r\\n' | \"$K\" to-tab"
expect "Ctrl-Z last on standard input" 0 "$(hex 'a\x1a')" "-" -- bash -c "printf 'a\\x1a' | \"$K\" to-space"
expect "a lone LF gets no CR" 0 "$(hex 'a   b\nc')" "-" -- bash -c "printf 'a\\tb\\nc' | \"$K\" to-space"
printf '\x1a\tb\r\n\r\n' > "$w/crlf.txt"
expect "CR LF and Ctrl-Z from a file" 0 "$(hex '\x1a   b\r\n\r\n')" "-" -- "$K" to-space "$w/crlf.txt"

# A console: messages and --check lines go to it as UTF-16, so the Japanese name shows as it
# is; as bytes it would be read in the console's code page. script gives the program a terminal,
# which Wine makes its console; Wine's cursor codes and CRs are taken out.
on_console() {
  script -qec "$*" /dev/null | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r'
}
console=$(on_console "\"$K\" to-space \"$w/存在しない.txt\"")
check "a message on a console names the Japanese file" \
  grep -qxF "kvconvert: $w/存在しない.txt: No such file or directory" <<<"$console"
console=$(on_console "\"$K\" to-space --check \"$w/日本語.txt\"")
check "a --check line on a console names the Japanese file" \
  grep -qxF "$w/日本語.txt:1: 1 lines would change" <<<"$console"

# --in-place the Windows way: MoveFileExW over the original, the original's attributes kept.
printf 'a\tb\r\n' > "$w/置換.txt"
expect "--in-place, a Japanese name" 0 "" "-" -- "$K" to-space --in-place "$w/置換.txt"
check "--in-place, a Japanese name: the new bytes, CR LF kept" same "$w/置換.txt" 'a   b\r\n'
printf 'a\tb\n' > "$w/hidden.txt"
attrib +h hidden.txt >/dev/null
expect "--in-place, a hidden file" 0 "" "-" -- "$K" to-space --in-place "$w/hidden.txt"
check "--in-place, a hidden file: still hidden" grep -qE '^A +H +[^ ]*hidden\.txt$' <<<"$(attrib hidden.txt)"
check "--in-place, a hidden file: converted" same "$w/hidden.txt" 'a   b\n'

# Links, as the system reports them through Wine: the file a symbolic link names is replaced and
# the link stays; a file with two names is refused (renaming would split them).
mkdir "$w/links"
printf 'a\tb\n' > "$w/links/target.txt"
ln -s target.txt "$w/links/link.txt"
printf 'a\tb\n' > "$w/links/one.txt"
ln "$w/links/one.txt" "$w/links/two.txt"
expect "--in-place through a symbolic link" 0 "" "-" -- "$K" to-space --in-place "$w/links/link.txt"
check "the link stays a link" [ "$(readlink "$w/links/link.txt")" = target.txt ]
check "the linked file converted" same "$w/links/target.txt" 'a   b\n'
expect "--in-place refuses a file with two names" 1 "" \
  "^kvconvert: $w/links/one\.txt: has 2 hard links: rewriting it would split them; not changed$" -- \
  "$K" to-space --in-place "$w/links/one.txt"
check "the linked names keep their bytes" same "$w/links/two.txt" 'a\tb\n'

# Device names: NUL (and nul.c, whatever the folder) is the null device, as /dev/null is on POSIX.
expect "NUL reads as empty" 0 "" "-" -- "$K" to-space NUL "$w/nul.c"
expect "--in-place refuses a device" 1 "" \
  "^kvconvert: NUL: is not a regular file: only regular files are rewritten; not changed$" -- "$K" to-space --in-place NUL

# A read-only file is refused and keeps its bytes, unless it needs no change.
printf 'a\tb\n' > "$w/ro.txt"
printf 'ab\n' > "$w/ro-same.txt"
attrib +r ro.txt >/dev/null
attrib +r ro-same.txt >/dev/null
expect "--in-place refuses a read-only file" 1 "" \
  "^kvconvert: $w/ro\.txt: is read-only: clear its read-only attribute \(attrib -r\) to rewrite it; not changed$" -- \
  "$K" to-space --in-place "$w/ro.txt"
check "a read-only file keeps its bytes" same "$w/ro.txt" 'a\tb\n'
expect "a read-only file that needs no change is no error" 0 "" "-" -- "$K" to-space --in-place "$w/ro-same.txt"
attrib -r ro.txt >/dev/null
expect "--in-place once the attribute is cleared" 0 "" "-" -- "$K" to-space --in-place "$w/ro.txt"
check "the cleared file converted" same "$w/ro.txt" 'a   b\n'

# A file another program holds open without FILE_SHARE_DELETE is refused before anything is
# written; it can still be read, so --check reports it.
printf 'a\tb\n' > "$w/held.txt"
coproc HOLDER { probe hold "$w/held.txt"; }
read -r held <&"${HOLDER[0]}"
check "the probe holds the file" [ "${held%$'\r'}" = held ]
expect "--in-place refuses a file held open" 1 "" \
  "^kvconvert: $w/held\.txt: is open in another program, which does not let it be replaced; not changed$" -- \
  "$K" to-space --in-place "$w/held.txt"
check "a file held open keeps its bytes" same "$w/held.txt" 'a\tb\n'
expect "--check reads a file held open" 1 "$(hex "$w/held.txt:1: 1 lines would change\n")" "-" -- \
  "$K" to-space --check "$w/held.txt"
let_go
expect "--in-place once the file is let go" 0 "" "-" -- "$K" to-space --in-place "$w/held.txt"
check "the let-go file converted" same "$w/held.txt" 'a   b\n'

# Held open with FILE_SHARE_DELETE, the file passes the first look, but no file that is open
# can be renamed over: the rename at the end is refused, after the whole conversion.
printf 'a\tb\n' > "$w/shared.txt"
coproc HOLDER { probe hold "$w/shared.txt" delete; }
read -r held <&"${HOLDER[0]}"
expect "--in-place, a file held open that may be deleted: the rename is refused" 1 "" \
  "^kvconvert: $w/shared\.txt: cannot rename the converted text over it: Permission denied; not changed$" -- \
  "$K" to-space --in-place "$w/shared.txt"
check "a file refused at the rename keeps its bytes" same "$w/shared.txt" 'a\tb\n'
let_go
check "no temporary file is left beside any of them" [ "$(leftovers "$w")" = 0 ]

# A disk that fills while the temporary file is written: the original keeps its bytes and the
# file marked for deletion goes. A small tmpfs, mounted where Wine's server sees it too. Wine's
# WriteFile writes what fits and its msvcrt then fails without a fitting errno (EINVAL, where
# Windows' says ENOSPC), so the reason is not held to a wording here.
if [ "$(id -u)" = 0 ] && mkdir "$w/small" && mount -t tmpfs -o size=256k tmpfs "$w/small" 2>/dev/null; then
  head -c 100000 /dev/zero | tr '\0' '\t' > "$w/small/tabs.txt"  # 400,000 bytes of spaces to be
  cp "$w/small/tabs.txt" "$w/tabs.old"
  expect "--in-place on a disk that fills" 1 "" \
    "^kvconvert: $w/small/tabs\.txt: cannot write the converted text: .+; not changed$" -- \
    "$K" to-space --in-place "$w/small/tabs.txt"
  check "a disk that fills: the file keeps its bytes" cmp -s "$w/tabs.old" "$w/small/tabs.txt"
  check "a disk that fills: no temporary file stays" [ "$(leftovers "$w/small")" = 0 ]
  umount "$w/small"
else
  echo "skipped for kvconvert.exe: --in-place on a disk that fills (needs root to mount a small tmpfs)"
  skipped=$((skipped + 1))
fi

# The process killed while it writes the temporary file: Windows removes the file marked for
# deletion with the process's last handle, and the original is old or new, never partial.
mkdir "$w/kill"
head -c $((64 << 20)) /dev/zero | tr '\0' '\t' > "$w/kill/big.txt"
old=$(cksum < "$w/kill/big.txt")
new=$(head -c $((256 << 20)) /dev/zero | tr '\0' ' ' | cksum)
"$K" to-space --in-place "$w/kill/big.txt" &
writer=$!
for _ in $(seq 200); do
  [ "$(leftovers "$w/kill")" = 0 ] || break
  sleep 0.02
done
kill -9 "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
sleep 1  # the Wine server closes the dead process's handles
now=$(cksum < "$w/kill/big.txt")
old_or_new() { [ "$now" = "$old" ] || [ "$now" = "$new" ]; }
echo "killed half way, the file is $([ "$now" = "$old" ] && echo old || echo not old)"
check "--in-place killed half way: the file is old or new" old_or_new
check "--in-place killed half way: no temporary file stays" [ "$(leftovers "$w/kill")" = 0 ]
