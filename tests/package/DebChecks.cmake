# What DebRound.cmake checks while the Debian packages are installed: no
# path is given to any tool, the system's folders are where all is found.
#   cmake -DWORK=<scratch folder> -DCC=<C compiler> -DPLACE=<wqim_place_backend> -DPKG_CONFIG=<pkg-config>
#         -P DebChecks.cmake
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/Steps.cmake)

set(doc /usr/share/doc/libwqim-dev)
set(ENV{PKG_CONFIG_PATH} "")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs wqim OUTPUT_VARIABLE flags RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0 OR NOT flags MATCHES "-lwqim")
  message(FATAL_ERROR "pkg-config --cflags --libs wqim: ${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
set(HOST ${WORK}/pkg-config/host)
file(MAKE_DIRECTORY ${WORK}/pkg-config)
step("compiling the consumer with pkg-config's flags" ${CC} -std=c11 -Wall -Werror ${doc}/examples/consumer/host.c
     ${flags} -o ${HOST})
set(BACKEND /usr/lib/wqim/libwqpim.so)
set(MACHINE ${WORK}/machine)
include(${CMAKE_CURRENT_LIST_DIR}/RunHost.cmake)

step("configuring the consumer with find_package" ${CMAKE_COMMAND} -S ${doc}/examples/consumer
     -B ${WORK}/find-package -DCMAKE_BUILD_TYPE=Release)
step("building the consumer" ${CMAKE_COMMAND} --build ${WORK}/find-package)
set(HOST ${WORK}/find-package/consumer)
include(${CMAKE_CURRENT_LIST_DIR}/RunHost.cmake)

execute_process(COMMAND wqim-host version OUTPUT_VARIABLE said RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT said MATCHES "library [0-9.]+ \\(file name of /usr/lib/libwqim\\.so\\.")
  message(FATAL_ERROR "wqim-host version (${result}):\n${said}")
endif()
execute_process(COMMAND wqim-host --plain --install-backend ${BACKEND} install --product SKY-EDITOR
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wqim-host install (${result}):\n${said}")
endif()
