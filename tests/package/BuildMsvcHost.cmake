# Builds MsvcHost.c as an MSVC toolchain would, against the installed
# package's include folder and WQIM.lib, with WQIM.dll beside the program,
# then runs it (RunHost.cmake). kernel32's import library is made from a
# .def of the few functions the host calls.
#   cmake -DPREFIX=<package> -DSOURCE_DIR=<tests/package> -DCLANG=... -DLLD_LINK=... -DDLLTOOL=...
#         -DVERSION=<product version> <RunHost.cmake variables> -P BuildMsvcHost.cmake
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/Steps.cmake)

get_filename_component(out "${HOST}" DIRECTORY)
file(REMOVE_RECURSE "${out}")
file(MAKE_DIRECTORY "${out}")
step("kernel32.lib" "${DLLTOOL}" -m i386 -k -d "${SOURCE_DIR}/kernel32.def" -l "${out}/kernel32.lib")
# No include folder but the package's and the compiler's own (stddef.h, stdint.h, stdarg.h).
step("compiling" "${CLANG}" --target=i686-pc-windows-msvc -ffreestanding -nostdlibinc -O2
     -Wall -Wextra -Werror "-DWQIM_VERSION_TEXT=L\"${VERSION}\"" "-I${PREFIX}/include"
     -c "${SOURCE_DIR}/MsvcHost.c" -o "${out}/MsvcHost.obj")
step("linking" "${LLD_LINK}" /nologo /subsystem:console /entry:hostStart /nodefaultlib "/out:${HOST}"
     "${out}/MsvcHost.obj" "${PREFIX}/lib/WQIM.lib" "${out}/kernel32.lib")
file(COPY "${PREFIX}/bin/WQIM.dll" DESTINATION "${out}")

include(${CMAKE_CURRENT_LIST_DIR}/RunHost.cmake)
