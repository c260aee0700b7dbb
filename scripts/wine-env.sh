# Sourced by the scripts: a Wine prefix private to the build tree, and a wineserver kept alive so
# each Windows program starts quickly.
export WINEPREFIX="$ROOT/build/windows/wineprefix"
export KVF_WINEPREFIX="$WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 </dev/null || true
fi
# Start the server and Wine's services now, detached from the caller's output.
wineserver -p >/dev/null 2>&1 </dev/null || true
wineboot >/dev/null 2>&1 </dev/null || true
