#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, if any is
# missing. Extra package names may be given as arguments.
set -euo pipefail

packages=(build-essential cmake ninja-build zlib1g-dev libgtest-dev
  libbenchmark-dev clang-format zip unzip python3 util-linux "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
