#!/usr/bin/env bash
# Installs what is missing, builds otacheck and otacheck-host, and runs them on
# the bundled samples:
#  1. otacheck, unchanged, inside a throwaway device root made of the sample
#     device (examples/device), once per sample package (examples/package-*),
#     printing the code it gives and what that code means (needs root, for the
#     device root's private mounts and chroot; skipped otherwise);
#  2. otacheck-host with each sample package against every sample device
#     (examples/device*), printing each device's verdict and the reason.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOTACHECK_TESTS=OFF >/dev/null
cmake --build build/release --target otacheck otacheck-host >/dev/null
host=build/release/src/check/otacheck-host

packages=()
for source in examples/package-*/; do
  sample=$(basename "$source")
  examples/make-package.sh "$source" "build/release/samples/$sample.zip"
  packages+=("build/release/samples/$sample.zip")
done

echo "== otacheck on the sample device (examples/device), in a device root"
if [ "$(id -u)" -ne 0 ]; then
  echo "(skipped: the device root needs root for unshare -m, mount and chroot)"
else
  root=
  trap '[ -z "$root" ] || rm -rf --one-file-system "$root"' EXIT
  for package in "${packages[@]}"; do
    root=$(mktemp -d)
    mkdir -p "$root/proc" "$root/system" "$root/sdcard"
    cp examples/device/dumchar_info "$root/proc/dumchar_info"
    cp examples/device/build.prop "$root/system/build.prop"
    cp build/release/src/check/otacheck "$root/otacheck"
    cp "$package" "$root/sdcard/update.zip"
    status=0
    output=$(scripts/device-root.sh "$root" /otacheck /sdcard/update.zip) || status=$?
    # Lines before the number come from the zip reader.
    if [ "$output" != "$status" ]; then
      printf '%s\n' "$output" | sed '$d'
    fi
    # The meaning comes from the host command's report on the same device.
    meaning=$("$host" "$package" examples/device | sed -n 's/^[^:]*: [0-9]* (\([^)]*\)).*/\1/p' || true)
    echo "$(basename "$package" .zip): $status ($meaning)"
    rm -rf --one-file-system "$root"
    root=
  done
fi

for package in "${packages[@]}"; do
  echo
  echo "== otacheck-host $(basename "$package") against every sample device"
  "$host" "$package" examples/device* || true
done
