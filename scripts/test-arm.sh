#!/usr/bin/env bash
# Builds the static release otacheck for 32-bit ARMv7 and 64-bit ARM phones,
# proves each has no dynamic section and reports its size, then runs the
# end-to-end tests against each one inside the throwaway device root, started
# through qemu-arm-static / qemu-aarch64-static (this kernel cannot start ARM
# programs itself). Installs what is missing. Needs root, for apt-get and for
# the device root's private mounts and chroot.
#
# Build folders are ${OTACHECK_BUILD_PREFIX}device-armv7, ...-arm64 and
# ...-e2e-host; the prefix defaults to "build/".
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "test-arm.sh needs root: apt-get, and the device root's unshare -m, mount and chroot" >&2
  exit 1
fi

prefix=${OTACHECK_BUILD_PREFIX:-build/}
# The ARMv7 binary must fit a small system partition; a growth past this is
# a fault to look at, not a number to raise quietly.
armv7_limit=614400

# The cross zlib comes from Debian multiarch: the architectures must be known
# to dpkg before the package lists are fetched.
for arch in arm64 armhf; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    dpkg --add-architecture "$arch"
    added_architecture=1
  fi
done
if [ -n "${added_architecture:-}" ]; then
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
fi
scripts/install-deps.sh g++-aarch64-linux-gnu g++-arm-linux-gnueabihf \
  qemu-user-static binutils zlib1g-dev:arm64 zlib1g-dev:armhf

echo "== host build of the end-to-end tests"
cmake -S . -B "${prefix}e2e-host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOTACHECK_WERROR=ON >/dev/null
cmake --build "${prefix}e2e-host" --target e2e_tests

failed=0
for pair in armv7:arm arm64:aarch64; do
  preset=device-${pair%%:*}
  emulator=/usr/bin/qemu-${pair##*:}-static
  build=${prefix}$preset
  binary=$build/src/check/otacheck

  echo "== $preset: static release build"
  cmake --preset "$preset" -B "$build" >/dev/null
  cmake --build "$build" --target otacheck

  dynamic=$(readelf -d "$binary")
  printf 'readelf -d %s: %s\n' "$binary" "$(tr -s '\n' ' ' <<<"$dynamic")"
  if ! grep -qx 'There is no dynamic section in this file.' <<<"$dynamic"; then
    echo "FAIL: $binary has a dynamic section" >&2
    failed=1
  fi
  size=$(stat -c %s "$binary")
  echo "size: $size bytes ($binary)"
  if [ "$preset" = device-armv7 ] && [ "$size" -gt "$armv7_limit" ]; then
    echo "FAIL: the ARMv7 binary exceeds $armv7_limit bytes" >&2
    failed=1
  fi

  echo "== $preset: end-to-end tests through $emulator"
  # A skipped test would pass silently: the device root must really run.
  log=$(mktemp)
  status=0
  OTACHECK_E2E_BINARY=$(realpath "$binary") OTACHECK_E2E_EMULATOR=$emulator \
    "${prefix}e2e-host/tests/e2e/e2e_tests" 2>&1 | tee "$log" || status=$?
  if [ "$status" -ne 0 ] || grep -q '^\[  SKIPPED \]' "$log" ||
    ! grep -q '^\[  PASSED  \]' "$log"; then
    echo "FAIL: end-to-end tests of $preset" >&2
    failed=1
  fi
  rm -f "$log"
done

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "== ARM builds: static, within size, end-to-end tests green under qemu"
