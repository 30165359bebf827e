#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build with warnings as errors, and an AddressSanitizer +
# UndefinedBehaviorSanitizer build that aborts on the first report.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "== formatting"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

echo "== normal build"
cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOTACHECK_WERROR=ON \
  -DOTACHECK_BENCH=ON
cmake --build build/ci
ctest --test-dir build/ci --output-on-failure -j2

echo "== sanitizer build"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DOTACHECK_WERROR=ON -DOTACHECK_SANITIZE=ON
cmake --build build/sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j2

echo "== fuzz targets, bounded runs"
scripts/fuzz.sh --ci

echo "== hardening of the release binary"
scripts/check-hardening.sh

echo "== 32-bit build and tests"
scripts/test-32bit.sh

echo "== static ARM device binaries, end to end under qemu"
scripts/test-arm.sh
