#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix private to the build tree, so tests never touch
# the user's own ~/.wine. KVF_WINEPREFIX overrides the location.
#
# The program's output goes through a file: Wine's background services, started by the first
# program, inherit its standard output and would keep a caller's pipe (ctest's) open forever.
set -uo pipefail
prefix=${KVF_WINEPREFIX:-$(pwd)/wineprefix}
case "$prefix" in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null || true
fi
output=$(mktemp)
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
exit $status
