# Sourced by the scripts: a Wine prefix private to the build tree, and a wineserver kept alive so
# each Windows program starts quickly.
export WINEPREFIX="$ROOT/build/windows/wineprefix"
export KVF_WINEPREFIX="$WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
fi
wineserver -p >/dev/null 2>&1 || true
