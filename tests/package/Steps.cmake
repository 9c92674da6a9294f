# step(<what> <command...>): runs one command of a package test script,
# its output shown; the script fails when the command does.
include_guard()
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}): ${ARGN}")
  endif()
endfunction()
