#!/usr/bin/env bash
# Builds the release command and checks that the hardening flags took effect:
# full RELRO (a GNU_RELRO segment and immediate binding), the stack
# protector, and fortified C library calls.
#
#   scripts/check-hardening.sh [BUILD_FOLDER]   (default build/hardening)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/hardening}
scripts/install-deps.sh binutils

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOTACHECK_WERROR=ON \
  -DOTACHECK_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target otacheck
binary=$build/src/check/otacheck

failures=0
check() {
  local what=$1
  shift
  if "$@" >/dev/null; then
    echo "ok: $what"
  else
    echo "MISSING: $what"
    failures=$((failures + 1))
  fi
}

check "GNU_RELRO segment" grep -q GNU_RELRO <(readelf --wide --program-headers "$binary")
check "immediate binding (BIND_NOW)" grep -Eq 'BIND_NOW|FLAGS_1.*NOW' \
  <(readelf --wide --dynamic "$binary")
symbols=$(readelf --wide --dyn-syms "$binary")
check "stack protector (__stack_chk_fail)" grep -q __stack_chk_fail <<<"$symbols"
check "fortified calls (__*_chk)" grep -Eq '__[a-z_]+_chk(@|$| )' \
  <(grep -v __stack_chk <<<"$symbols")
grep -oE '__[a-z_]+_chk(_fail)?' <<<"$symbols" | sort -u | sed 's/^/  uses /'

[ "$failures" -eq 0 ] || {
  echo "$failures hardening check(s) failed for $binary"
  exit 1
}
