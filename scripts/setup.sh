#!/usr/bin/env bash
# Installs what the build and the tests need, if it is missing. Quick when everything is there.
set -euo pipefail

packages=(cmake make g++ gcc g++-mingw-w64-x86-64 wine64 wine xvfb xauth googletest
          libbenchmark-dev clang libclang-rt-14-dev time coreutils python3
          libutf8proc-dev libsimde-dev help2man lintian dpkg-dev fakeroot file zip unzip
          fonts-ipafont-gothic imagemagick locales git patch bsdutils pre-commit editorconfig
          shfmt python3-yaml python3-markdown)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
