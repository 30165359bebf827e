# 32-bit x86 build on a 64-bit Debian host, with Debian's i686 cross compiler
# (g++-i686-linux-gnu) and the i386 multiarch zlib (zlib1g-dev:i386). long,
# size_t and pointers are 32 bits wide here, as on the target phones.
#
# The cross compiler, not g++-multilib: on Debian the multilib packages
# conflict with the ARM cross compilers that device builds use.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
# Libraries come from the i386 multiarch folders, never the 64-bit ones.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set_property(GLOBAL PROPERTY FIND_LIBRARY_USE_LIB64_PATHS FALSE)
