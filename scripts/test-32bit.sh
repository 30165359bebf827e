#!/usr/bin/env bash
# Builds the project for 32-bit x86 and runs the whole test suite there, with
# UndefinedBehaviorSanitizer, and AddressSanitizer too where the host can run
# it. The compiler is Debian's i686 cross compiler (cmake/i686-linux-gnu.cmake
# says why not g++-multilib); GoogleTest is built 32-bit from Debian's source
# package.
#
# A host whose kernel cannot run 32-bit programs runs them through qemu-i386
# (registered with binfmt_misc, so the tests that start the command work
# too). AddressSanitizer's shadow memory does not work under that emulation,
# so there the suite runs with UndefinedBehaviorSanitizer alone.
#
#   scripts/test-32bit.sh [EXTRA_CMAKE_ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_32:-build/i686}
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt-get update -qq
fi
# The i386 runtime libraries as well as the cross ones: programs that run in a
# folder of their own as "/" (the end-to-end tests) find only the multiarch
# folders.
scripts/install-deps.sh g++-i686-linux-gnu libasan8-i386-cross \
  libubsan1-i386-cross zlib1g-dev:i386 googletest \
  libstdc++6:i386 libubsan1:i386 libasan8:i386
compiler=i686-linux-gnu-g++

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main() { return 0; }' >"$probe/probe.cpp"

$compiler "$probe/probe.cpp" -o "$probe/plain"
if ! "$probe/plain" 2>/dev/null; then
  echo "== this kernel cannot run 32-bit programs: using qemu-i386"
  scripts/install-deps.sh qemu-user-static
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    # ELF, 32-bit, little-endian, executable or shared object, machine 3
    # (i386); F keeps the interpreter open, so it works in any mount space.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
      >/proc/sys/fs/binfmt_misc/register
  fi
  "$probe/plain"
fi

sanitizers=undefined
$compiler -fsanitize=address,undefined "$probe/probe.cpp" -o "$probe/asan" &&
  timeout 30 "$probe/asan" && sanitizers=address,undefined
echo "== 32-bit build with -fsanitize=$sanitizers"

toolchain=$PWD/cmake/i686-linux-gnu.cmake
flags="-fsanitize=$sanitizers -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_INSTALL_PREFIX="$PWD/$build/googletest-install" \
  -DCMAKE_CXX_FLAGS="$flags" -DBUILD_GMOCK=OFF >/dev/null
cmake --build "$build/googletest" -j2
cmake --install "$build/googletest" >/dev/null

cmake -S . -B "$build/otacheck" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Debug -DOTACHECK_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$PWD/$build/googletest-install" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" \
  "$@"
cmake --build "$build/otacheck" -j2
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$build/otacheck" --output-on-failure -j2
