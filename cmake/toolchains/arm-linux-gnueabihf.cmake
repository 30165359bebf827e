# Cross build for 32-bit ARMv7 phones with Debian's arm-linux-gnueabihf
# toolchain (g++-arm-linux-gnueabihf: ARMv7-A, Thumb-2, hard float) and the
# armhf multiarch zlib (zlib1g-dev:armhf).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Multiarch keeps the target's libraries in /usr/lib/arm-linux-gnueabihf
# beside the host's; naming the architecture is what makes find_library look
# there. A search root limited to /usr/arm-linux-gnueabihf would miss them.
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# This kernel cannot start ARM programs itself; anything CMake or CTest runs
# goes through the user-mode emulator, named explicitly.
find_program(OTACHECK_QEMU_ARM qemu-arm-static)
if(OTACHECK_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OTACHECK_QEMU_ARM})
endif()
