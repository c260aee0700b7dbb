#!/usr/bin/env bash
# Runs a Windows program under Wine as if it were a native one: its standard input, output and
# error are the caller's own, kept apart, and its exit status is the caller's. For command-line
# tests that pipe into the program, read its output as it comes or fill the disk under it
# (wine-run.sh instead catches everything in one file and closes standard input).
#
# Wine's background services inherit the standard streams of the program that starts them and
# would keep a caller's pipe open: they are started here first, on streams of their own.
# KVF_WINEPREFIX names the prefix; without it, the windows preset's (build/windows/wineprefix),
# never one in the folder the program runs in.
set -u
prefix=${KVF_WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/windows/wineprefix}
case "$prefix" in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine turns Unix names and arguments into UTF-16 by the locale's character set.
export LC_ALL=${KVF_WINE_LOCALE:-C.UTF-8}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null || true
fi
# A server already running makes this exit at once; a new one stays for the next programs.
if wineserver -p >/dev/null 2>&1 </dev/null; then
  wineboot >/dev/null 2>&1 </dev/null || true
fi
exec wine "$@"
