#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: the engine natively under
# AddressSanitizer and UndefinedBehaviorSanitizer, the engine and the library under Wine, the
# command-line converter, each fuzz target briefly; then makes the release packages and checks
# what they hold, and builds the library again from a copy of the sources in another folder to
# show that the build is reproducible. Stops at the first failing suite (the package checks all
# run, then fail together); the closing line counts every case that ran.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

passed=0
failed=0
trap 'echo "$passed passed, $failed failed"' EXIT

add() {
  passed=$((passed + $1))
  failed=$((failed + $2))
}

# Counts ctest's last run in build dir $1 as "PASSED FAILED": a test whose output has a test
# script's own "N passed, M failed" line or GoogleTest's summary counts those cases, any other
# test counts one; a failed test counts at least one failure.
count_ctest() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || { echo "0 0"; return; }
  awk '
    { sub(/\r$/, "") }
    /^[0-9]+\/[0-9]+ Testing: / { p = -1; f = 0; output = 0; next }
    /^Output:$/ { output = 1; next }
    /^<end of output>$/ { output = 0; next }
    output && /^[0-9]+ passed, [0-9]+ failed$/ { p = $1; f = $3; next }
    output && /^\[  PASSED  \] [0-9]+ tests?\./ { p = $4; next }
    output && /^\[  FAILED  \] [0-9]+ tests?, listed below/ { f = $4; next }
    !output && /^Test [A-Z]/ {
      # A test held to a regular expression says why it passed instead of "Test Passed.".
      ok = $0 == "Test Passed." || $0 == "Test Pass Reason:"
      if (p < 0) { p = ok ? 1 : 0; f = ok ? 0 : 1 }
      else if (!ok && f == 0) { f = 1 }
      P += p; F += f; p = -1; f = 0
    }
    END { print P + 0, F + 0 }' "$log"
}

# ctest_suite BUILD-DIR COMMAND...: runs ctest through COMMAND and counts its tests.
ctest_suite() {
  local dir=$1 status=0 counts
  shift
  rm -f "$dir/Testing/Temporary/LastTest.log"  # a run that stops early leaves no old counts
  "$@" || status=$?
  counts=$(count_ctest "$dir")
  add $counts
  if [ "$status" -ne 0 ]; then
    [ "${counts#* }" != 0 ] || add 0 1
    return "$status"
  fi
}

# script_suite COMMAND...: runs a script that closes with its own "N passed, M failed" line.
script_suite() {
  local log status=0 counts
  log=$(mktemp)
  "$@" 2>&1 | tee "$log" || status=$?
  counts=$(sed -nE 's/^([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$log" | tail -n 1)
  rm -f "$log"
  add ${counts:-0 0}
  if [ "$status" -ne 0 ]; then
    [ -n "$counts" ] && [ "${counts#* }" != 0 ] || add 0 1
    return "$status"
  fi
  [ -n "$counts" ] || add 1 0
}

# fuzz_suite COMMAND...: runs fuzz/run.sh, one case per target started, a finding a failure.
fuzz_suite() {
  local log status=0 started found
  log=$(mktemp)
  "$@" 2>&1 | tee "$log" || status=$?
  started=$(grep -cE '^fuzz_[a-z_]+: [0-9]+s$' "$log" || true)
  found=$(grep -c 'found a failing input' "$log" || true)
  rm -f "$log"
  add $((started - found)) "$found"
  if [ "$status" -ne 0 ]; then
    [ "$found" -ne 0 ] || add 0 1
    return "$status"
  fi
}

# check NAME COMMAND...: one package check, with what it saw.
check() {
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then
    add 1 0
    echo "ok: $name"
  else
    add 0 1
    echo "FAILED: $name"
  fi
  [ -z "$out" ] || printf '%s\n' "$out" | head -n 60 | sed 's/^/    /'
}

# A set-up or build that fails is one failure, and nothing after it runs.
bash scripts/setup.sh || { add 0 1; exit 1; }
bash scripts/build.sh native release windows fuzz || { add 0 1; exit 1; }

echo "== layout: kvconvert's rooms include only those below them (scripts/check-layout.sh)"
if bash scripts/check-layout.sh; then
  add 1 0
else
  add 0 1
  exit 1
fi

echo "== native tests (ASan + UBSan)"
ctest_suite build/native ctest --preset native

echo "== Windows tests under Wine"
# The message-box tests need a display: Wine's server and desktop start inside xvfb-run's one.
export ROOT
ctest_suite build/windows xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  source "$ROOT/scripts/wine-env.sh"
  ctest --preset windows
  status=$?
  wineserver -k >/dev/null 2>&1
  exit $status'

echo "== a 256 MiB selection through the stand-in editor and the library"
script_suite bash bench/large_selection.sh 256

echo "== fuzz targets (brief)"
fuzz_suite bash fuzz/run.sh "${KVF_FUZZ_SECONDS:-8}"

echo "== release packages (scripts/release.sh)"
if bash scripts/release.sh; then
  add 1 0
else
  add 0 1
  exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/rel-native/CMakeCache.txt)
deb=dist/kvconvert_${version}_amd64.deb
zip=dist/KvFilter-${version}-win64.zip
top=KvFilter-${version}-win64
scratch=$ROOT/build/package-check
rm -rf "$scratch"
mkdir -p "$scratch"
export KVF_WINEPREFIX=$ROOT/build/windows/wineprefix WINEPREFIX=$ROOT/build/windows/wineprefix
export WINEDEBUG=-all

dist_holds_packages() {
  local want got
  want=$(printf '%s\n' "${deb#dist/}" "${deb#dist/}.sha256" "${zip#dist/}" "${zip#dist/}.sha256" | sort)
  got=$(ls dist | sort)
  [ "$got" = "$want" ] || { echo "dist/ holds:"; echo "$got"; echo "expected:"; echo "$want"; return 1; }
  (cd dist && sha256sum --strict -c ./*.sha256)
}

deb_control() {
  local field value
  for field in Package Version Architecture Section Maintainer Depends Description; do
    value=$(dpkg-deb -f "$deb" "$field")
    echo "$field: $value"
    [ -n "$value" ] || { echo "no $field"; return 1; }
  done
  [ "$(dpkg-deb -f "$deb" Package Version Architecture)" = "Package: kvconvert
Version: $version
Architecture: amd64" ] || return 1
  dpkg-deb -f "$deb" Depends | grep -qE '(^|, )libc6 \(>= [0-9.]+\)' || { echo "Depends lacks libc6"; return 1; }
}

deb_files() {
  local got want
  dpkg -x "$deb" "$scratch/root"
  got=$(cd "$scratch/root" && find . -type f | sed 's|^\./||' | sort)
  want=$(printf '%s\n' usr/bin/kvconvert usr/share/doc/kvconvert/changelog.gz \
    usr/share/doc/kvconvert/copyright usr/share/man/man1/kvconvert.1.gz | sort)
  [ "$got" = "$want" ] || { echo "the .deb holds:"; echo "$got"; echo "expected:"; echo "$want"; return 1; }
  [ -x "$scratch/root/usr/bin/kvconvert" ] || { echo "usr/bin/kvconvert is not executable"; return 1; }
  zcat "$scratch/root/usr/share/man/man1/kvconvert.1.gz" | grep -q '^\.TH ' || { echo "no man page title"; return 1; }
  grep -q '^License: Expat' "$scratch/root/usr/share/doc/kvconvert/copyright"
}

installed_version() {
  local got
  got=$("$scratch/root/usr/bin/kvconvert" --version | head -n 1)
  echo "$got"
  [ "$got" = "kvconvert (KvFilter) $version" ]
}

installed_converts() {
  local spaces tabs
  spaces=$(printf 'a\tb\n' | "$scratch/root/usr/bin/kvconvert" to-space -t 8 | od -An -tx1 | tr -d ' \n')
  tabs=$(printf 'a       b\n' | "$scratch/root/usr/bin/kvconvert" to-tab -t 8 | od -An -tx1 | tr -d ' \n')
  echo "to-space: $spaces, to-tab: $tabs"
  [ "$spaces" = 6120202020202020620a ] && [ "$tabs" = 6109620a ]
}

zip_listing() {
  local names name
  names=$(unzip -Z1 "$zip")
  for name in KvFilter.kvf kvhost.exe kvpad.exe kvconvert.exe README.txt LICENSE.txt SHA256SUMS; do
    grep -qxF "$top/$name" <<<"$names" || { echo "missing: $top/$name"; return 1; }
  done
  unzip -l "$zip"
  if grep -vE "^$top/" <<<"$names"; then
    echo "outside $top/"
    return 1
  fi
}

zip_sums() {
  local listed present
  unzip -q -o "$zip" -d "$scratch/zip"
  (cd "$scratch/zip/$top" && sha256sum --strict -c SHA256SUMS) || return 1
  listed=$(sed 's/^[0-9a-f]*  //' "$scratch/zip/$top/SHA256SUMS" | sort)
  present=$(cd "$scratch/zip/$top" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort)
  [ "$listed" = "$present" ] || { echo "listed:"; echo "$listed"; echo "present:"; echo "$present"; return 1; }
}

zip_library() {
  file "$scratch/zip/$top/KvFilter.kvf"
  cmp "$scratch/zip/$top/KvFilter.kvf" build/rel-windows/bin/KvFilter.kvf &&
    file "$scratch/zip/$top/KvFilter.kvf" | grep -q 'PE32+ executable (DLL).* x86-64'
}

library_version() {
  local rc numbers
  rc=$(x86_64-w64-mingw32-windres -i "$scratch/zip/$top/KvFilter.kvf" -O rc)
  numbers="$(sed 's/\./, /g' <<<"$version"), 0"
  grep -E 'VERSION |Version"' <<<"$rc"
  grep -qxF " FILEVERSION $numbers" <<<"$rc" && grep -qxF " PRODUCTVERSION $numbers" <<<"$rc" &&
    grep -qF "VALUE \"FileVersion\", \"$version\"" <<<"$rc" &&
    grep -qF "VALUE \"ProductVersion\", \"$version\"" <<<"$rc"
}

zip_kvhost() {
  local got converted
  got=$(cmake/wine-run.sh "$scratch/zip/$top/kvhost.exe" --version | tr -d '\r')
  echo "$got"
  [ "$got" = "kvhost (KvFilter) $version" ] || return 1
  printf 'a\tb\n' > "$scratch/tab.txt"
  converted=$(cmake/wine-run.sh "$scratch/zip/$top/kvhost.exe" -t 8 ToSpace \
    "$(winepath -w "$scratch/tab.txt" 2>/dev/null)" | od -An -tx1 | tr -d ' \n')
  echo "ToSpace: $converted"
  [ "$converted" = 6120202020202020620a ]
}

# The ZIP's kvconvert.exe is the .deb's kvconvert built for Windows: the same --version and
# --help, and the same conversions, bytes in and out (CR LF and Ctrl-Z included).
zip_kvconvert() {
  local exe=$scratch/zip/$top/kvconvert.exe native=$scratch/root/usr/bin/kvconvert got spaces tabs
  got=$(cmake/wine-exec.sh "$exe" --version | head -n 1)
  echo "$got"
  [ "$got" = "kvconvert (KvFilter) $version" ] || return 1
  cmp <(cmake/wine-exec.sh "$exe" --help) <("$native" --help) || { echo "--help differs from the .deb's"; return 1; }
  cmp <(cmake/wine-exec.sh "$exe" --version) <("$native" --version) || { echo "--version differs"; return 1; }
  spaces=$(printf 'a\tb\r\n\x1a\t' | cmake/wine-exec.sh "$exe" to-space -t 8 | od -An -tx1 | tr -d ' \n')
  tabs=$(printf 'a       b\r\n' | cmake/wine-exec.sh "$exe" to-tab -t 8 | od -An -tx1 | tr -d ' \n')
  echo "to-space: $spaces, to-tab: $tabs"
  [ "$spaces" = 6120202020202020620d0a1a20202020202020 ] && [ "$tabs" = 6109620d0a ]
}

# What each program and the library in the ZIP load: only DLLs that every 64-bit Windows has,
# its runtime linked in (no libstdc++, libgcc or winpthread beside it). kvconvert.exe needs only
# KERNEL32 and msvcrt.
zip_imports() {
  local file imports status=0
  local system='^(KERNEL32|USER32|GDI32|COMCTL32|comdlg32|msvcrt)\.dll$'
  for file in KvFilter.kvf kvhost.exe kvpad.exe kvconvert.exe; do
    imports=$(x86_64-w64-mingw32-objdump -p "$scratch/zip/$top/$file" | sed -n 's/^\s*DLL Name: //p')
    echo "$file: $(tr '\n' ' ' <<<"$imports")"
    if grep -vE "$system" <<<"$imports"; then
      echo "  not a system DLL (above)"
      status=1
    fi
  done
  imports=$(x86_64-w64-mingw32-objdump -p "$scratch/zip/$top/kvconvert.exe" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
  [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || { echo "kvconvert.exe imports more than KERNEL32 and msvcrt"; status=1; }
  return "$status"
}

lintian_clean() {
  local status=0
  lintian --fail-on error "$deb" > "$scratch/lintian.txt" 2>&1 || status=$?
  grep -v 'running with root privileges' "$scratch/lintian.txt" || echo "(no tags)"
  return "$status"
}

echo "== the packages"
check "dist/ holds both packages and their checksums" dist_holds_packages
check "the .deb's control: kvconvert $version amd64, Depends worked out" deb_control
check "the .deb's files (dpkg -x into $scratch/root)" deb_files
check "the installed kvconvert --version" installed_version
check "the installed kvconvert converts" installed_converts
check "lintian finds no error in the .deb" lintian_clean
check "the ZIP holds KvFilter.kvf, kvhost.exe, kvpad.exe, kvconvert.exe, README.txt, LICENSE.txt, SHA256SUMS" zip_listing
check "the ZIP's SHA256SUMS lists and matches every file in it" zip_sums
check "the ZIP's KvFilter.kvf is the release build's 64-bit DLL" zip_library
check "the library's version resource says $version" library_version
check "the ZIP's kvhost.exe says $version and filters through the ZIP's library" zip_kvhost
check "the ZIP's kvconvert.exe says $version, has the .deb's --help and converts" zip_kvconvert
check "the ZIP's programs and library import only Windows system DLLs" zip_imports

# 64-bit Windows keeps the stack 16-byte aligned only, so a 256-bit or 512-bit value moved to or
# from the stack with an aligned move could fault: the AVX2 and AVX-512 kernels' spills must all
# be unaligned.
wide_stack_moves() {
  local code aligned width
  code=$(x86_64-w64-mingw32-objdump -d build/rel-windows/bin/KvFilter.kvf)
  for width in ymm:256 zmm:512; do
    echo "${width#*:}-bit instructions: $(grep -c "${width%:*}" <<<"$code"), of them to or from the stack: $(grep -cE "${width%:*}.*\(%(rsp|rbp)\)|\(%(rsp|rbp)\).*${width%:*}" <<<"$code")"
  done
  aligned=$(grep -E '\s(vmovdqa|vmovdqa32|vmovdqa64|vmovaps|vmovapd)\s.*(ymm|zmm)' <<<"$code" | grep -E '\(%(rsp|rbp)\)' || true)
  [ -z "$aligned" ] || { echo "aligned 256-bit or 512-bit moves against the stack:"; echo "$aligned"; return 1; }
}
check "the library's AVX2 and AVX-512 code moves 256-bit and 512-bit values to and from the stack unaligned only" wide_stack_moves
wineserver -k >/dev/null 2>&1 || true

echo "== the library built again from a copy of the sources in another folder"
repro=build/repro
# The working tree without builds, configured with the windows preset's toolchain into a binary
# dir of its own: only the folders differ from the release build.
reproducible() {
  local build hash first status=0
  rm -rf "$repro"
  mkdir -p "$repro/src"
  tar --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -xf - -C "$repro/src"
  (cd "$repro/src" && cmake --preset windows -B "$ROOT/$repro/build" -DKVF_TESTS=OFF >/dev/null &&
    cmake --build "$ROOT/$repro/build" -j "$(nproc)" --target KvFilter >/dev/null) || return 1
  first=$(sha256sum build/rel-windows/bin/KvFilter.kvf | cut -d' ' -f1)
  for build in build/rel-windows build/windows "$repro/build"; do
    hash=$(sha256sum "$build/bin/KvFilter.kvf" | cut -d' ' -f1)
    echo "$hash  $build/bin/KvFilter.kvf"
    [ "$hash" = "$first" ] || status=1
  done
  return "$status"
}
check "KvFilter.kvf is byte for byte the same from $repro/src, the release and the test builds" reproducible
echo "KvFilter.kvf SHA-256: $(sha256sum build/rel-windows/bin/KvFilter.kvf | cut -d' ' -f1)"

[ "$failed" -eq 0 ]
