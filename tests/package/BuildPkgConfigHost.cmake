# Builds examples/consumer/host.c with the compiler and linker flags of the
# installed package's wqim.pc alone, then runs it (RunHost.cmake).
#   cmake -DPREFIX=<package> -DSOURCE=<host.c> -DCC=<C compiler> -DPKG_CONFIG=<pkg-config>
#         <RunHost.cmake variables> -P BuildPkgConfigHost.cmake
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/Steps.cmake)

set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs wqim OUTPUT_VARIABLE flags RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${PKG_CONFIG}" --variable=libdir wqim OUTPUT_VARIABLE libdir
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT libdir)
  message(FATAL_ERROR "pkg-config does not find wqim in ${PREFIX}/lib/pkgconfig")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")

get_filename_component(out "${HOST}" DIRECTORY)
file(MAKE_DIRECTORY "${out}")
step("compiling" "${CC}" -std=c11 -Wall -Wextra -Werror "${SOURCE}" ${flags} "-Wl,-rpath,${libdir}" -o "${HOST}")

include(${CMAKE_CURRENT_LIST_DIR}/RunHost.cmake)
