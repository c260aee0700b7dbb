#!/usr/bin/env bash
# One picture of kvpad on a virtual display: starts it on FILE with the options given, waits until
# the window has painted, takes the screen with ImageMagick's import, keeps only the window (there
# is no window manager, so the rest is black) and closes kvpad.
#   bash scripts/kvpad_shot.sh BUILD-DIR PNG FILE [kvpad options...]
set -euo pipefail
build=$(cd "$1" && pwd)
png=$2
file=$(realpath "$3")
shift 3
export build png file
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # The first start of a prefix shows an "updating" box for seconds: have it done beforehand.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null || true
  fi
  wineserver -p >/dev/null 2>&1 </dev/null || true
  wineboot >/dev/null 2>&1 </dev/null || true
  trap "wineserver -k >/dev/null 2>&1 || true" EXIT
  shot=$(mktemp --suffix=.png)
  wine "$build/bin/kvpad.exe" "$@" "$(winepath -w "$file")" >/dev/null 2>&1 </dev/null &
  pid=$!
  # Painted when two pictures half a second apart are the same and not all black.
  last=""
  for _ in $(seq 60); do
    sleep 0.5
    import -window root "$shot"
    now=$(convert "$shot" -format "%#" info:)
    if [ "$now" = "$last" ] && [ "$(convert "$shot" -format "%[fx:mean>0]" info:)" = 1 ]; then
      break
    fi
    last=$now
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  convert "$shot" -trim +repage "$png"
  rm -f "$shot"
' kvpad_shot "$@"
