# Cross build for 64-bit ARM phones with Debian's aarch64-linux-gnu toolchain
# (g++-aarch64-linux-gnu) and the arm64 multiarch zlib (zlib1g-dev:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch keeps the target's libraries in /usr/lib/aarch64-linux-gnu beside
# the host's; naming the architecture is what makes find_library look there.
# A search root limited to /usr/aarch64-linux-gnu would miss them.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# This kernel cannot start ARM programs itself; anything CMake or CTest runs
# goes through the user-mode emulator, named explicitly.
find_program(OTACHECK_QEMU_AARCH64 qemu-aarch64-static)
if(OTACHECK_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OTACHECK_QEMU_AARCH64})
endif()
