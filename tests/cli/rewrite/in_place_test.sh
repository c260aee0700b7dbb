#!/usr/bin/env bash
# kvconvert --in-place on a POSIX system, under real faults: a file-size limit, a full file system,
# a read-only directory, signals (on one thread and on four) and SIGKILL at random moments while a
# large file is rewritten.
# After each, the file must hold its old bytes or (only when kvconvert finished) its new ones,
# with no temporary file left except after SIGKILL. Also links, permissions, owners, special
# files, and files that need no change, which must not be touched at all.
# Rows that need root (mounts, owners) say so and are skipped without it.
# Usage: in_place_test.sh KVCONVERT
set -u
K=$(realpath "$1")
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
passed=0
failed=0
root=0
[ "$(id -u)" -eq 0 ] && root=1

check() {
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
skip() { echo "skipped: $1: $2"; }

# run STATUS STDERR-PATTERN -- command...: the exit status and standard error (one line, matching
# the pattern; "-" for none) of a command, which must write nothing on standard output.
run() {
  local status=$1 pattern=$2 got out
  shift 3
  out=$("$@" 2>"$tmp/err")
  got=$?
  [ "$got" = "$status" ] || { echo "status $got, want $status; stderr: $(cat "$tmp/err")"; return 1; }
  [ -z "$out" ] || { echo "standard output: $out"; return 1; }
  if [ "$pattern" = "-" ]; then
    [ ! -s "$tmp/err" ] || { echo "stderr: $(cat "$tmp/err")"; return 1; }
  else
    grep -qE -- "$pattern" "$tmp/err" || { echo "stderr: $(cat "$tmp/err"), want $pattern"; return 1; }
  fi
}
# no_temp DIR...: no temporary file of kvconvert's left in them.
no_temp() {
  local left
  left=$(find "$@" -maxdepth 1 -name '.*.kvconvert-*')
  [ -z "$left" ] || { echo "left behind: $left"; return 1; }
}
# fresh NAME TEXT: a file of that text (printf %b), and NAME.old, a copy to compare with.
fresh() { printf '%b' "$2" > "$1" && cp "$1" "$1.old"; }
same() { cmp -s "$1" "$2"; }
hexof() { od -An -tx1 "$1" | tr -d ' \n'; }
is_hex() { [ "$(hexof "$1")" = "$(printf '%b' "$2" | od -An -tx1 | tr -d ' \n')" ]; }

cd "$tmp" || exit 1

# Permission bits are kept (the new file is made 0600 and given them before it is renamed). A
# read-only file is rewritten as sed -i does: the directory, not the file, says who may replace it.
for mode in 600 640 755 444 4755 2755; do
  fresh "mode$mode" 'a\tb\n'
  chmod "$mode" "mode$mode"
  check "mode $mode: converted" run 0 - -- "$K" to-space --in-place "mode$mode"
  check "mode $mode: kept" [ "$(stat -c %a "mode$mode")" = "$mode" ]
  check "mode $mode: the new text" is_hex "mode$mode" 'a   b\n'
done

# Owner and group are kept where the process may set them.
if [ "$root" = 1 ]; then
  fresh owned '\tx\n'
  chown 65534:65534 owned
  chmod 6755 owned
  check "another owner's file: converted" run 0 - -- "$K" to-space --in-place owned
  check "another owner's file: owner, group and special bits kept" [ "$(stat -c '%u:%g %a' owned)" = "65534:65534 6755" ]
else
  skip "owner and group kept" "needs root"
fi

# A file that needs no change is not touched: same inode, times and directory (no temporary file
# was ever made there); a changed one is a new inode, renamed over the old name.
mkdir quiet
fresh quiet/clean.c 'int x;\n  y;\n'
fresh quiet/tabs.c '\tx;\n'
touch -d '2001-02-03 04:05:06' quiet/clean.c quiet
before=$(stat -c '%i %Y %Z' quiet/clean.c)
dir_before=$(stat -c '%Y' quiet)
tabs_inode=$(stat -c %i quiet/tabs.c)
check "needs no change: exit 0, nothing said" run 0 - -- "$K" to-space --in-place quiet/clean.c
check "needs no change: inode and times kept" [ "$(stat -c '%i %Y %Z' quiet/clean.c)" = "$before" ]
check "needs no change: the directory untouched" [ "$(stat -c '%Y' quiet)" = "$dir_before" ]
check "needs a change: a new inode" run 0 - -- "$K" to-space --in-place quiet/tabs.c
check "needs a change: renamed over the old name" [ "$(stat -c %i quiet/tabs.c)" != "$tabs_inode" ]
check "needs a change: no temporary file left" no_temp quiet

# A symbolic link is followed: the file it names is replaced (its temporary file made beside it,
# in its own directory), and the link stays a link. A chain of links too.
mkdir -p links/here links/there
fresh links/there/f '\ty\n'
ln -s ../there/f links/here/link
ln -s link links/here/link2
check "symbolic link: converted" run 0 - -- "$K" to-space --in-place links/here/link2
check "symbolic link: the link stays a link" [ -L links/here/link ]
check "symbolic link: ... and the link to it" [ -L links/here/link2 ]
check "symbolic link: pointing where they did" [ "$(readlink links/here/link)" = ../there/f ]
check "symbolic link: the file it names converted" is_hex links/there/f '    y\n'
check "symbolic link: no temporary file left" no_temp links/here links/there
ln -s nowhere links/dangling
check "dangling symbolic link" run 1 "^kvconvert: links/dangling: No such file or directory$" -- "$K" to-space --in-place links/dangling

# Refused, untouched: a file with two names, special files.
fresh linked '\tz\n'
ln linked linked2
check "hard links: refused" run 1 "^kvconvert: linked: has 2 hard links: rewriting it would split them; not changed$" -- \
  "$K" to-space --in-place linked
check "hard links: untouched" same linked linked.old
check "hard links: still one file" [ "$(stat -c %h linked)" = 2 ]
mkfifo fifo
check "FIFO: refused at once" run 1 "^kvconvert: fifo: is not a regular file: only regular files are rewritten; not changed$" -- \
  timeout 10 "$K" to-space --in-place fifo
check "device: refused" run 1 "^kvconvert: /dev/null: is not a regular file" -- "$K" to-space --in-place /dev/null
# NUL bytes are text: a file holding them is rewritten whole, one late in it too.
{ printf '\tfirst\0\n'; head -c $((3 << 20)) /dev/zero | tr '\0' 'x'; printf '\0\t'; } > latenul
expand -t 4 latenul > latenul.want
check "NUL bytes, one after 3 MiB: converted" run 0 "-" -- "$K" to-space --in-place latenul
check "NUL bytes, one after 3 MiB: the whole file converted" same latenul latenul.want
check "NUL bytes, one after 3 MiB: no temporary file left" no_temp .

# The process's file-size limit: the write fails with EFBIG (SIGXFSZ is ignored), the others go on.
mkdir limit
yes "$(printf '\t\tint x;\t// y')" | head -c $((48 << 10)) > limit/big.c
cp limit/big.c limit/big.c.old
fresh limit/a.c '\ta\n'
fresh limit/b.c '\tb\n'
check "file-size limit: refused with the reason" run 1 "^kvconvert: limit/big.c: cannot write the converted text: File too large; not changed$" -- \
  bash -c 'ulimit -f 64 && exec "$@"' _ "$K" to-space -t 8 --in-place limit/a.c limit/big.c limit/b.c
check "file-size limit: untouched" same limit/big.c limit/big.c.old
check "file-size limit: the other files converted" is_hex limit/a.c '        a\n'
check "file-size limit: ... before and after it" is_hex limit/b.c '        b\n'
check "file-size limit: no temporary file left" no_temp limit

# A full file system: a 1 MiB tmpfs holding a 600 KiB file whose new text is twice as large, in a
# mount namespace of its own so that nothing is left mounted.
if [ "$root" = 1 ] && unshare -m true 2>/dev/null; then
  mkdir small
  yes "$(printf '\t\tint x;\t// y')" | head -c $((600 << 10)) > small.c
  unshare -m bash -c '
    mount -t tmpfs -o size=1m kvtest small || exit 99
    cp small.c small/f.c
    "$1" to-space -t 8 --in-place small/f.c 2> small.err
    echo "status $?"
    cmp -s small.c small/f.c && echo "untouched"
    find small -name ".*.kvconvert-*" | sed "s/^/left: /"
    sed "s/^/stderr: /" small.err' _ "$K" > small.out
  if grep -q "status 99" small.out; then
    skip "full file system" "no tmpfs could be mounted"
  else
    failed_before=$failed
    check "full file system: exit 1" grep -qx "status 1" small.out
    check "full file system: the reason" grep -qx "stderr: kvconvert: small/f.c: cannot write the converted text: No space left on device; not changed" small.out
    check "full file system: untouched" grep -qx "untouched" small.out
    check "full file system: no temporary file left" bash -c '! grep -q "^left: " "$1"' _ small.out
    [ "$failed" = "$failed_before" ] || cat small.out
  fi
else
  skip "full file system" "needs root and mount namespaces (unshare -m)"
fi

# A read-only directory. Root may write where the mode bits say no, so the unwritable directory
# is tried as nobody (setpriv), and a read-only mount as root. A file that needs no change is
# fine there: nothing is written.
mkdir locked
fresh locked/tabs.c '\tq\n'
fresh locked/clean.c 'q\n'
chmod 0644 locked/tabs.c locked/clean.c
chmod 0555 locked
as_user=()
if [ "$root" = 1 ]; then
  if command -v setpriv > /dev/null; then
    chmod 0755 "$tmp"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  fi
fi
if [ "$root" = 0 ] || [ ${#as_user[@]} -gt 0 ]; then
  check "unwritable directory: refused with the reason" run 1 "^kvconvert: locked/tabs.c: cannot create a temporary file beside it: Permission denied; not changed$" -- \
    "${as_user[@]}" "$K" to-space --in-place locked/tabs.c
  check "unwritable directory: untouched" same locked/tabs.c locked/tabs.c.old
  check "unwritable directory: a file that needs no change is fine" run 0 - -- "${as_user[@]}" "$K" to-space --in-place locked/clean.c
else
  skip "unwritable directory" "needs a user other than root (setpriv)"
fi
chmod 0755 locked
if [ "$root" = 1 ] && unshare -m true 2>/dev/null; then
  unshare -m bash -c '
    mount --bind locked locked && mount -o remount,ro,bind locked || exit 99
    "$1" to-space --in-place locked/tabs.c 2> ro.err
    echo "status $?"
    sed "s/^/stderr: /" ro.err' _ "$K" > ro.out
  if grep -q "status 99" ro.out; then
    skip "read-only mount" "no read-only bind mount could be made"
  else
    check "read-only mount: refused with the reason" grep -qx "stderr: kvconvert: locked/tabs.c: cannot create a temporary file beside it: Read-only file system; not changed" ro.out
    check "read-only mount: exit 1" grep -qx "status 1" ro.out
    check "read-only mount: untouched" same locked/tabs.c locked/tabs.c.old
  fi
else
  skip "read-only mount" "needs root and mount namespaces (unshare -m)"
fi

# A file that cannot be read: --in-place fails (1), --check is in trouble (2). Root reads it anyway,
# so this runs as nobody too.
fresh secret.c '\ts\n'
chmod 0000 secret.c
if [ "$root" = 0 ] || [ ${#as_user[@]} -gt 0 ]; then
  check "unreadable file: in place fails" run 1 "^kvconvert: secret.c: Permission denied$" -- "${as_user[@]}" "$K" to-space --in-place secret.c
  check "unreadable file: check is in trouble" run 2 "^kvconvert: secret.c: Permission denied$" -- "${as_user[@]}" "$K" to-space --check secret.c
  chmod 0644 secret.c
  check "unreadable file: untouched" same secret.c secret.c.old
else
  skip "unreadable file" "needs a user other than root (setpriv)"
fi

# A name as long as a name may be: the temporary file's name keeps only the start of it.
long=$(printf 'n%.0s' $(seq 250)).c
printf '\tl\n' > "$long"  # no room in the name for a .old copy
check "a 252-byte name: converted" run 0 - -- "$K" to-space --in-place "$long"
check "a 252-byte name: the new text" is_hex "$long" '    l\n'
check "a 252-byte name: no temporary file left" no_temp .

# A large file, for the signals. Its rewrite is timed once so that the signals land inside it.
yes "$(printf '\tif (x) {\t\ty = "a\tb";\t}')" | head -c $((96 << 20)) > large.old
"$K" to-space large.old > large.new
start=$(date +%s%N)
cp large.old large
"$K" to-space --in-place large
took_ms=$((($(date +%s%N) - start) / 1000000))
echo "rewriting a 96 MiB file took ${took_ms} ms"
check "large file: the new text" same large large.new

# Interrupt, termination and hang-up while the new text is being written (its temporary file has
# bytes): the process ends by the signal, the file holds its old bytes and the temporary file is
# gone. A background job starts with SIGINT ignored, so the signals' default actions are restored.
for signal in INT TERM HUP; do
  cp large.old large
  env --default-signal=INT,TERM,HUP "$K" to-space --in-place large &
  pid=$!
  for _ in $(seq 2000); do
    [ -n "$(find . -maxdepth 1 -name '.large.kvconvert-*' -size +0 2>/dev/null)" ] && break
    sleep 0.005
  done
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  want=$((128 + $(kill -l "$signal")))
  check "SIG$signal half way: ended by it (status $status, want $want)" [ "$status" = "$want" ]
  check "SIG$signal half way: the old text" same large large.old
  check "SIG$signal half way: no temporary file left" no_temp .
done

# The same on four threads, each with a temporary file that has bytes: every one of them is
# removed, and each file holds its old text or its new one.
mkdir many
for i in 1 2 3 4 5 6; do cp large.old "many/f$i"; done
env --default-signal=INT,TERM,HUP "$K" to-space --in-place -j 4 many 2>/dev/null &
pid=$!
for _ in $(seq 4000); do
  [ "$(find many -maxdepth 1 -name '.f*.kvconvert-*' -size +0 2>/dev/null | wc -l)" -ge 3 ] && break
  sleep 0.005
done
kill -s TERM "$pid" 2>/dev/null
wait "$pid"
status=$?
check "SIGTERM on 4 threads: ended by it (status $status, want 143)" [ "$status" = 143 ]
whole=0
for file in many/f*; do
  if same "$file" large.old || same "$file" large.new; then whole=$((whole + 1)); fi
done
check "SIGTERM on 4 threads: each file old or new ($whole of 6)" [ "$whole" = 6 ]
check "SIGTERM on 4 threads: no temporary file left" no_temp many
rm -r many

# SIGKILL at random moments from the start to past the end: each time the file is old or new, never
# a part; a temporary file may be left behind (nothing can remove it), never the original damaged.
old=0 new=0 other=0 stray=0
for i in $(seq 24); do
  cp large.old large
  "$K" to-space --in-place large &
  pid=$!
  sleep "$(awk -v ms="$took_ms" -v seed="$i" 'BEGIN { srand(seed); printf "%.3f", rand() * ms * 1.2 / 1000 }')"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if same large large.old; then old=$((old + 1)); elif same large large.new; then new=$((new + 1)); else other=$((other + 1)); fi
  left=$(find . -maxdepth 1 -name '.large.kvconvert-??????' | wc -l)
  stray=$((stray + left))
  find . -maxdepth 1 -name '.large.kvconvert-*' -delete
done
echo "SIGKILL 24 times: $old old, $new new, $other neither; $stray temporary files left behind"
check "SIGKILL at random moments: never a part of either" [ "$other" = 0 ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
