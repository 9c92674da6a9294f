# The Debian packages as a user meets them: installed with dpkg, a host
# built against them with pkg-config alone and one with find_package alone,
# both run against the reference backend, wqim-host run, and the packages
# purged again. Only as root, and only when none of the packages was
# installed before: it takes away all it puts there. Otherwise it says
# "skipped".
#   cmake -DDEBS=<folder of the .deb files> -DWORK=<scratch folder> -P DebRound.cmake
cmake_minimum_required(VERSION 3.21)

set(packages libwqim4 libwqim-dev wqim-reference-backend wqim-host)
execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(DPKG dpkg)
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
find_program(CC NAMES cc gcc)
if(NOT user STREQUAL "0" OR NOT DPKG OR NOT PKG_CONFIG OR NOT CC)
  message(STATUS "skipped: installing the packages needs root, dpkg, pkg-config and a C compiler")
  return()
endif()
# One round at a time on a machine, whichever tree it comes from.
file(LOCK /run/lock/wqim-deb-round.lock GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE locked)
if(NOT locked STREQUAL "0")
  message(FATAL_ERROR "the machine's lock of this round: ${locked}")
endif()
foreach(package IN LISTS packages)
  execute_process(COMMAND dpkg-query -W -f=\${Status} ${package} OUTPUT_VARIABLE status ERROR_QUIET)
  if(status MATCHES "installed")
    message(STATUS "skipped: ${package} is installed already, and this round would remove it")
    return()
  endif()
endforeach()

set(debs "")
foreach(package IN LISTS packages)
  file(GLOB deb ${DEBS}/${package}_*.deb)
  list(LENGTH deb count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "one ${package}_*.deb expected in ${DEBS}: [${deb}]")
  endif()
  list(APPEND debs ${deb})
endforeach()

file(REMOVE_RECURSE "${WORK}")
# From here on every way out purges the packages first.
execute_process(COMMAND ${DPKG} -i ${debs} RESULT_VARIABLE installed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(installed EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} -DWORK=${WORK} -DCC=${CC} -DPKG_CONFIG=${PKG_CONFIG}
                          -P ${CMAKE_CURRENT_LIST_DIR}/DebChecks.cmake
                  RESULT_VARIABLE checked OUTPUT_VARIABLE checks ERROR_VARIABLE checks)
endif()
execute_process(COMMAND ${DPKG} --purge ${packages} RESULT_VARIABLE removed OUTPUT_VARIABLE gone ERROR_VARIABLE gone)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "dpkg -i failed:\n${said}")
endif()
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "with the packages installed:\n${checks}")
endif()
execute_process(COMMAND dpkg-query -W -f=\${Status} ${packages} OUTPUT_VARIABLE left ERROR_QUIET)
if(NOT removed EQUAL 0 OR left MATCHES "installed" OR EXISTS /usr/bin/wqim-host)
  message(FATAL_ERROR "dpkg --purge left the packages:\n${gone}")
endif()
message(STATUS "installed, used and purged: ${packages}")
