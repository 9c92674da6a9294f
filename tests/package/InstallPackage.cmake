# Installs the build tree into a fresh PREFIX and checks that the package
# holds exactly the files a host developer is promised.
#   cmake -DBUILD=<build tree> -DPREFIX=<folder> -DEXPECTED=<file|file|...> -P InstallPackage.cmake
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/Steps.cmake)

file(REMOVE_RECURSE "${PREFIX}")
# As ./dev package installs it.
step("cmake --install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" --strip)

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
string(REPLACE "|" ";" expected "${EXPECTED}")
set(missing ${expected})
list(REMOVE_ITEM missing ${found})
set(unexpected ${found})
list(REMOVE_ITEM unexpected ${expected})
if(missing OR unexpected)
  message(FATAL_ERROR "package layout: missing [${missing}], not expected [${unexpected}]")
endif()
list(LENGTH found count)
message(STATUS "${count} files, as expected")
