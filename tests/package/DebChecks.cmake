# What DebRound.cmake checks while the Debian packages are installed: no
# path is given to any tool, the system's folders are where all is found,
# and the documents are where the guide says.
#   cmake -DWORK=<scratch folder> -DCC=<C compiler> -DPKG_CONFIG=<pkg-config> -P DebChecks.cmake
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/Steps.cmake)

execute_process(COMMAND ${CC} -print-multiarch OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(libdir /usr/lib/${multiarch})
set(doc /usr/share/doc/libwqim-dev)
foreach(file ${libdir}/libwqim.so.4 ${libdir}/pkgconfig/wqim.pc ${libdir}/cmake/WQIM/WQIMConfig.cmake
             ${libdir}/wqim/libwqpim.so /usr/include/wqim.h
             ${doc}/README.md.gz ${doc}/docs/MESSAGES.md.gz ${doc}/changelog.gz ${doc}/changelog.Debian.gz
             ${doc}/examples/consumer/host.c ${doc}/reference-backend/Backend.cpp
             /usr/share/doc/libwqim4/changelog.gz /usr/share/doc/wqim-host/examples/tour.wqim
             /usr/share/doc/libwqim4/THIRD-PARTY-NOTICES.gz /usr/share/doc/wqim-host/THIRD-PARTY-NOTICES.gz)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the packages hold no ${file}")
  endif()
endforeach()

# Built hardened: the binaries bind at once and keep their relocations
# read-only.
find_program(READELF readelf REQUIRED)
foreach(binary ${libdir}/libwqim.so.4 ${libdir}/wqim/libwqpim.so /usr/bin/wqim-host)
  execute_process(COMMAND ${READELF} -d -l ${binary} OUTPUT_VARIABLE headers)
  if(NOT headers MATCHES "BIND_NOW" OR NOT headers MATCHES "GNU_RELRO")
    message(FATAL_ERROR "${binary} is not linked with -z now and -z relro")
  endif()
endforeach()

# The machine's folders: a fresh tree, the reference backend in its WQBox
# (as a host's installer puts it there).
set(machine ${WORK}/machine)
set(ENV{WQIM_COMMON_APPDATA} "${machine}/ProgramData")
set(ENV{WQIM_PROGRAM_FILES} "${machine}/Program Files")
set(ENV{WQIM_PROGRAM_FILES_COMMON} "${machine}/Common Files")
set(wqbox "${machine}/Common Files/Norvane/Norvane Desktop Common/WQBox")
file(MAKE_DIRECTORY "${wqbox}" "$ENV{WQIM_COMMON_APPDATA}" "$ENV{WQIM_PROGRAM_FILES}")
file(COPY_FILE ${libdir}/wqim/libwqpim.so "${wqbox}/libwqpim.so")

set(ENV{PKG_CONFIG_PATH} "")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs wqim OUTPUT_VARIABLE flags RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
# The system's folders hold it all: pkg-config names none of them.
if(NOT result EQUAL 0 OR NOT flags STREQUAL "-lwqim")
  message(FATAL_ERROR "pkg-config --cflags --libs wqim: ${flags}")
endif()
file(MAKE_DIRECTORY ${WORK}/pkg-config)
step("compiling the consumer with pkg-config's flags" ${CC} -std=c11 -Wall -Werror ${doc}/examples/consumer/host.c
     ${flags} -o ${WORK}/pkg-config/host)
step("running the pkg-config host" ${WORK}/pkg-config/host)

step("configuring the consumer with find_package" ${CMAKE_COMMAND} -S ${doc}/examples/consumer
     -B ${WORK}/find-package -DCMAKE_BUILD_TYPE=Release)
step("building the consumer" ${CMAKE_COMMAND} --build ${WORK}/find-package)
step("running the find_package host" ${WORK}/find-package/consumer)

foreach(file "Common Files/Norvane/Installers/Install.log" "ProgramData/Norvane/Installer/Summary.htm")
  if(NOT EXISTS "${machine}/${file}")
    message(FATAL_ERROR "no ${file} in ${machine}")
  endif()
endforeach()

execute_process(COMMAND wqim-host version OUTPUT_VARIABLE said RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT said MATCHES "library [0-9.]+")
  message(FATAL_ERROR "wqim-host version (${result}):\n${said}")
endif()
execute_process(COMMAND wqim-host --plain run /usr/share/doc/wqim-host/examples/tour.wqim
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wqim-host run tour.wqim (${result}):\n${said}")
endif()
