#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix private to the build tree, so tests never touch
# the user's own ~/.wine. KVF_WINEPREFIX overrides the location.
set -euo pipefail
prefix=${KVF_WINEPREFIX:-$(pwd)/wineprefix}
case "$prefix" in /*) ;; *) prefix=$(pwd)/$prefix ;; esac
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
fi
exec wine "$@"
