# A CMake toolchain file for a 32-bit Windows host of WQIM built with
# mingw-w64 (i686), for instance on Linux; find_package(WQIM) then finds this
# package with no further option, although the toolchain looks for
# libraries and packages only below its own folders:
#   cmake -S <project> -B build -DCMAKE_TOOLCHAIN_FILE=<package>/cmake/mingw-w64-i686.cmake
# The compilers are looked for as i686-w64-mingw32-gcc and -g++ (then the
# -posix and -win32 variants); -DWQIM_MINGW_ROOT=<folder> names the
# toolchain's own folder when it is not /usr/i686-w64-mingw32.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

foreach(tool gcc g++)
  foreach(suffix "" -posix -win32)
    find_program(WQIM_MINGW_${tool} NAMES i686-w64-mingw32-${tool}${suffix})
    if(WQIM_MINGW_${tool})
      break()
    endif()
  endforeach()
endforeach()
set(CMAKE_C_COMPILER ${WQIM_MINGW_gcc})
set(CMAKE_CXX_COMPILER ${WQIM_MINGW_g++})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(WQIM_MINGW_ROOT /usr/i686-w64-mingw32 CACHE PATH "The mingw-w64 toolchain's own folder")
get_filename_component(_wqim_package "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH ${WQIM_MINGW_ROOT} ${_wqim_package})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# This package, wherever it lies.
set(WQIM_DIR ${_wqim_package}/lib/cmake/WQIM CACHE PATH "The WQIM package's CMake files")
unset(_wqim_package)

# Programs that need no mingw-w64 DLL beside them, as WQIM.dll needs none.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
