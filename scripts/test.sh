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
# The message-box tests need a display: Wine's server and desktop start inside xvfb-run's one.
export ROOT
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  source "$ROOT/scripts/wine-env.sh"
  ctest --preset windows
  status=$?
  wineserver -k >/dev/null 2>&1
  exit $status'

echo "== a 256 MiB selection through the stand-in editor and the library"
bash bench/large_selection.sh 256

echo "== fuzz targets (brief)"
bash fuzz/run.sh "${KVF_FUZZ_SECONDS:-8}"

# Suites: native tests, Windows tests, the large selection, fuzz targets; any failure above has already stopped the run.
echo "4 passed, 0 failed"
