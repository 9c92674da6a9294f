# Runs a host program as its user's machine would have it: the backend
# placed into the WQBox folder first (as the host's installer would) and
# taken away afterwards. Without an emulator (Linux) the machine's folders
# are a fresh tree under MACHINE, and the install log and the summary file
# must then be where the README says.
#   cmake -DHOST=<program> -DBACKEND=<library> -DPLACE=<wqim_place_backend>
#         [-DEMULATOR=<runner>] -DMACHINE=<folder> -P RunHost.cmake
# Build scripts include this file once their host is built.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/Steps.cmake)

if(NOT EMULATOR)
  file(REMOVE_RECURSE "${MACHINE}")
  set(ENV{WQIM_COMMON_APPDATA} "${MACHINE}/ProgramData")
  set(ENV{WQIM_PROGRAM_FILES} "${MACHINE}/Program Files")
  set(ENV{WQIM_PROGRAM_FILES_COMMON} "${MACHINE}/Common Files")
  file(MAKE_DIRECTORY "$ENV{WQIM_COMMON_APPDATA}" "$ENV{WQIM_PROGRAM_FILES}" "$ENV{WQIM_PROGRAM_FILES_COMMON}")
endif()

step("placing the backend" ${EMULATOR} "${PLACE}" "${BACKEND}")
execute_process(COMMAND ${EMULATOR} "${HOST}" RESULT_VARIABLE result TIMEOUT 60)
step("removing the backend" ${EMULATOR} "${PLACE}" --remove)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HOST} failed (${result})")
endif()

if(NOT EMULATOR)
  foreach(file "Common Files/Norvane/Installers/Install.log" "ProgramData/Norvane/Installer/Summary.htm")
    if(NOT EXISTS "${MACHINE}/${file}")
      message(FATAL_ERROR "no ${file} in ${MACHINE}")
    endif()
  endforeach()
endif()
