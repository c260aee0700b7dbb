#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: the engine natively under
# AddressSanitizer and UndefinedBehaviorSanitizer, the engine and the library under Wine, the
# command-line converter, and each fuzz target briefly. Fails when any test fails.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

bash scripts/setup.sh
bash scripts/build.sh native release windows fuzz

echo "== native tests (ASan + UBSan)"
ctest --preset native

echo "== Windows tests under Wine"
source scripts/wine-env.sh
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# The message-box tests need a display; xvfb-run gives one.
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset windows

echo "== fuzz targets (brief)"
bash fuzz/run.sh "${KVF_FUZZ_SECONDS:-8}"
