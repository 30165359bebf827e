# Hardening of the built programs: stack protector and full RELRO in every
# build, and _FORTIFY_SOURCE (3 where the compiler and C library support it,
# else 2) in optimised builds. Fortification needs optimisation, and it is
# left out of sanitizer builds, whose own checks report more than it does.
option(OTACHECK_HARDEN "Build with hardening flags" ON)
if(NOT OTACHECK_HARDEN)
  return()
endif()

include(CheckCXXSourceCompiles)

add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro,-z,now)

if(NOT OTACHECK_SANITIZE)
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
  # glibc lowers an unsupported level quietly, so ask for the level it took.
  check_cxx_source_compiles("
    #include <cstdio>
    #if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
    #error fortify level 3 not supported
    #endif
    int main() { return 0; }" OTACHECK_HAVE_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  if(OTACHECK_HAVE_FORTIFY_3)
    set(fortify_level 3)
  else()
    set(fortify_level 2)
  endif()
  add_compile_options(
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify_level}>")
endif()
