# The Debian packages as a user meets them: built from the build tree,
# checked by lintian, installed with dpkg, a host built against them with
# pkg-config alone and one with find_package alone, both run against the
# reference backend, wqim-host run, and the packages removed again. Only as
# root with dpkg's tools at hand, and only when none of the packages was
# installed before: it takes away all it puts there. Otherwise it says
# "skipped" (the test's SKIP_REGULAR_EXPRESSION).
#   cmake -DBUILD=<build tree> -DSOURCE=<source tree> -DWORK=<scratch folder> -DCC=<C compiler>
#         -DPLACE=<wqim_place_backend> -P DebRound.cmake
cmake_minimum_required(VERSION 3.21)

execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(DPKG dpkg)
find_program(SHLIBDEPS dpkg-shlibdeps)
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT user STREQUAL "0" OR NOT DPKG OR NOT SHLIBDEPS OR NOT PKG_CONFIG)
  message(STATUS "skipped: this needs root, dpkg, dpkg-dev and pkg-config")
  return()
endif()
# One round at a time on a machine, whichever build tree it comes from.
file(LOCK /run/lock/wqim-deb-round.lock GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE locked)
if(NOT locked STREQUAL "0")
  message(FATAL_ERROR "the machine's lock of this test: ${locked}")
endif()
set(packages libwqim4 libwqim-dev wqim-host)
foreach(package IN LISTS packages)
  execute_process(COMMAND dpkg-query -W -f=\${Status} ${package} OUTPUT_VARIABLE status ERROR_QUIET)
  if(status MATCHES "installed")
    message(STATUS "skipped: ${package} is installed already, and this test would remove it")
    return()
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -DBUILD=${BUILD} -DOUT=${WORK}/debs -DWORK=${WORK}/packaging
                        -P ${SOURCE}/packaging/debian/BuildDebs.cmake RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the packages failed")
endif()
file(GLOB debs ${WORK}/debs/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "three packages expected: ${debs}")
endif()
find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --fail-on error ${debs} RESULT_VARIABLE result OUTPUT_VARIABLE said
                  ERROR_VARIABLE said)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian finds errors:\n${said}")
  endif()
endif()

# From here on every way out removes the packages first.
execute_process(COMMAND ${DPKG} -i ${debs} RESULT_VARIABLE installed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(installed EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} -DWORK=${WORK} -DCC=${CC} -DPLACE=${PLACE} -DPKG_CONFIG=${PKG_CONFIG}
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
if(NOT removed EQUAL 0 OR EXISTS /usr/lib/libwqim.so.4 OR EXISTS /usr/bin/wqim-host)
  message(FATAL_ERROR "dpkg --purge left the packages:\n${gone}")
endif()
message(STATUS "installed, used and removed: ${debs}")
