#!/usr/bin/env bash
# Checks that the arrows between kvconvert's rooms point down: a file in cli/ includes only its
# own room, the rooms below it, the engine and common/; the pure rooms include nothing of the
# system's (only the C++ library); the engine includes nothing of cli/, filter/ or host/.
# Usage: bash scripts/check-layout.sh   (prints each arrow that runs the wrong way; 1 if any)
set -euo pipefail
cd "$(dirname "$0")/.."

# Each room's level: a room may include the rooms of a lower level, never its own level's others.
declare -A LEVEL=(
  [system]=0 [editorconfig]=0 [lang]=0
  [stream]=1
  [rules]=1
  [diff]=2 [rewrite]=2 [settings]=2
  [tree]=3
  [.]=4
)
# Rooms of pure code: no system header, so they build and test anywhere.
PURE=" editorconfig lang rules "

bad=0
say() {
  echo "$1"
  bad=1
}

while IFS= read -r file; do
  rel=${file#cli/}
  room=${rel%%/*}
  [ "$room" = "$rel" ] && room=.
  [ -n "${LEVEL[$room]+x}" ] || { say "$file: room $room/ has no level in scripts/check-layout.sh"; continue; }
  while IFS= read -r line; do
    if [[ $line =~ ^#include\ \"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      to=${target%%/*}
      [ "$to" = "$target" ] && to=.
      case $to in
        engine | common) continue ;;
      esac
      [ "$target" = kvfilter_version.h ] && continue
      [ "$to" = "$room" ] && continue
      if [ -z "${LEVEL[$to]+x}" ]; then
        say "$file: includes $target, which is in no room"
      elif [ "${LEVEL[$to]}" -ge "${LEVEL[$room]}" ]; then
        say "$file: includes $target: $room/ may include only the rooms below it"
      fi
    elif [[ $line =~ ^#include\ \<([^\>]+)\> ]] && [[ $PURE == *" $room "* ]]; then
      # The C++ library's headers have no extension; a system's have one (unistd.h, sys/stat.h).
      [[ ${BASH_REMATCH[1]} == *.* ]] && say "$file: includes <${BASH_REMATCH[1]}> in the pure room $room/"
    fi
  done < "$file"
done < <(git ls-files 'cli/*.cpp' 'cli/*.h')

while IFS= read -r hit; do
  say "$hit: the engine includes nothing above it"
done < <(git grep -nE '#include "(cli|filter|host)/' -- engine || true)

[ "$bad" -eq 0 ] && echo "layout: every arrow points down"
exit "$bad"
