# Installs the build tree into a fresh PREFIX and checks that the package
# holds exactly the files a host developer is promised, and every file its
# documents link to.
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

# Links, and documents named in the text, resolve in the package: beside the
# document or from the package's root.
foreach(document IN LISTS found)
  if(NOT document MATCHES "\\.md$")
    continue()
  endif()
  file(READ "${PREFIX}/${document}" text)
  get_filename_component(folder "${PREFIX}/${document}" DIRECTORY)
  # Brackets would cut a CMake list: the links' openings are marked first.
  string(REPLACE "](" " @link@" text "${text}")
  string(REGEX MATCHALL "@link@[^)# ]+" links "${text}")
  list(TRANSFORM links REPLACE "^@link@" "")
  string(REGEX MATCHALL "[A-Za-z0-9_./-]+\\.md" named "${text}")
  foreach(target IN LISTS links named)
    if(target MATCHES "^[a-z]+:" OR EXISTS "${folder}/${target}" OR EXISTS "${PREFIX}/${target}")
      continue()
    endif()
    message(FATAL_ERROR "${document} points to ${target}, which the package does not hold")
  endforeach()
endforeach()
