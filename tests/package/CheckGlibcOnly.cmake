# The Linux release package's binaries depend on glibc alone: they need
# only glibc's libraries, every symbol they take from outside is one of
# glibc's versions (weak references, which bind to nothing when absent, aside),
# and the guide names the newest of those versions as the oldest glibc the
# package runs on.
#   cmake -DPREFIX=<installed package> -DOBJDUMP=<objdump> -DGUIDE=<packaging/README.md>
#         -DBINARIES=<file|file|...> -P CheckGlibcOnly.cmake
cmake_minimum_required(VERSION 3.21)

string(REPLACE "|" ";" binaries "${BINARIES}")
set(newest 0)
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${OBJDUMP} -p -T ${PREFIX}/${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot read ${PREFIX}/${binary}")
  endif()
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${dump}")
  foreach(entry IN LISTS needed)
    if(NOT entry MATCHES "NEEDED +(libc|libm|libpthread|libdl|librt|ld-linux[a-z0-9_-]*)\\.so\\.[0-9]+$")
      message(FATAL_ERROR "${binary} needs a library other than glibc's: ${entry}")
    endif()
  endforeach()
  # objdump -T: address, flags, section, size, version, name.
  string(REGEX MATCHALL "[0-9a-f]+ [^\n]*\\*UND\\*[^\n]*" undefined "${dump}")
  foreach(symbol IN LISTS undefined)
    if(symbol MATCHES "\\(?GLIBC_([0-9]+\\.[0-9]+)(\\.[0-9]+)?\\)? +[^ ]+$")
      if(CMAKE_MATCH_1 VERSION_GREATER newest)
        set(newest ${CMAKE_MATCH_1})
      endif()
    elseif(NOT symbol MATCHES "^[0-9a-f]+  w ")
      message(FATAL_ERROR "${binary} takes a symbol from outside glibc: ${symbol}")
    endif()
  endforeach()
endforeach()

file(READ "${GUIDE}" guide)
string(REGEX REPLACE "[ \n]+" " " guide "${guide}")
if(NOT guide MATCHES "glibc ([0-9]+\\.[0-9]+) or later")
  message(FATAL_ERROR "${GUIDE} names no \"glibc X.Y or later\"; the binaries need glibc ${newest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL newest)
  message(FATAL_ERROR "${GUIDE} says glibc ${CMAKE_MATCH_1} or later; the binaries need glibc ${newest}")
endif()
message(STATUS "glibc ${newest} or later, nothing else")
