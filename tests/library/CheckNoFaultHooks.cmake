# The shipped library holds none of the calls a test can make fail: neither
# the functions that arm them nor the state every hooked call would read.
#   -DLIBRARY=<the built library> -DNM=<nm of its target>
execute_process(COMMAND ${NM} "${LIBRARY}" OUTPUT_VARIABLE symbols ERROR_VARIABLE problem RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} ${LIBRARY}: ${problem}")
endif()
if(NOT symbols MATCHES "ssim_startWorkflow")
  message(FATAL_ERROR "${NM} lists no symbols of ${LIBRARY}; it cannot tell what is in it:\n${symbols}")
endif()
string(REGEX MATCHALL "[^\n]*(injectFault|injectDeath|clearFaults|injectedFailures|faultsArmed|takeFault)[^\n]*"
       hooks "${symbols}")
if(hooks)
  list(JOIN hooks "\n" listed)
  message(FATAL_ERROR "${LIBRARY} holds fault hooks:\n${listed}")
endif()
