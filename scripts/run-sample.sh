#!/usr/bin/env bash
# Installs what is missing, builds otacheck, and runs it on the sample device
# (examples/device) with each sample package (examples/package-*), every run
# inside its own throwaway device root. Prints each package's result code and
# what it means. Needs root, for the device root's private mounts and chroot.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "run-sample.sh needs root: the device root uses unshare -m, mount and chroot" >&2
  exit 1
fi

scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOTACHECK_TESTS=OFF >/dev/null
cmake --build build/release --target otacheck

meaning() {
  case "$1" in
  0) echo "accepted, layout unchanged" ;;
  1) echo "usage or empty device table" ;;
  2) echo "something the check needs is missing" ;;
  3) echo "a file cannot be created or opened" ;;
  4) echo "extraction failed" ;;
  5) echo "out of memory" ;;
  6) echo "partition layout mismatch" ;;
  7) echo "partition tail changed in a strict check" ;;
  13) echo "device identity mismatch" ;;
  14) echo "build fingerprint mismatch" ;;
  15) echo "build properties incomplete" ;;
  16) echo "accepted, partition tail changed" ;;
  *) echo "not a result code" ;;
  esac
}

root=
trap '[ -z "$root" ] || rm -rf --one-file-system "$root"' EXIT

for source in examples/package-*/; do
  sample=$(basename "$source")
  package=build/release/samples/$sample.zip
  examples/make-package.sh "$source" "$package"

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
  echo "$sample: $status ($(meaning "$status"))"

  rm -rf --one-file-system "$root"
  root=
done
