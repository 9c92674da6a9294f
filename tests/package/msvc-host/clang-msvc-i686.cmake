# An MSVC-ABI toolchain from Debian's packages: clang for
# i686-pc-windows-msvc, linking with lld-link. There is no MSVC C run time
# or SDK here, so the compiler checks build static libraries only, no
# library is linked by default, and a program brings its own entry point.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries every program links")
