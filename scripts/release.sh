#!/usr/bin/env bash
# Builds both packages from scratch with CPack and writes them, each with its .sha256, into dist/:
#   KvFilter-VERSION-win64.zip    for editor users: KvFilter.kvf, kvhost.exe, kvpad.exe,
#                                 kvconvert.exe, README.txt, LICENSE.txt, SHA256SUMS (from the
#                                 windows preset)
#   kvconvert_VERSION_amd64.deb   for Debian users: kvconvert, its manual page, copyright and
#                                 changelog (from the release preset)
# VERSION is the CMake project's. Installs what is missing first.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

bash scripts/setup.sh
native=build/rel-native
windows=build/rel-windows
rm -rf "$native" "$windows" dist
mkdir -p dist

echo "== release: kvconvert and its .deb (release preset, $native)"
cmake --preset release -B "$native" >/dev/null
cmake --build "$native" -j "$(nproc)"
(cd "$native" && cpack -B "$ROOT/$native/cpack")

echo "== release: KvFilter.kvf, kvhost.exe, kvpad.exe, kvconvert.exe and the ZIP (windows preset, $windows)"
# The tests are not part of the package; their build is the test command's business.
cmake --preset windows -B "$windows" -DKVF_TESTS=OFF >/dev/null
cmake --build "$windows" -j "$(nproc)"
(cd "$windows" && cpack -B "$ROOT/$windows/cpack")

cp "$native"/cpack/*.deb "$native"/cpack/*.deb.sha256 "$windows"/cpack/*.zip \
  "$windows"/cpack/*.zip.sha256 dist/
echo "== release: dist/"
ls -l dist
echo "KvFilter.kvf SHA-256: $(sha256sum "$windows/bin/KvFilter.kvf" | cut -d' ' -f1)"
