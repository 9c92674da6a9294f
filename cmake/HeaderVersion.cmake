# The product version is written once, in include/wqim.h, where a host's
# compiler sees it; the build takes it from there.
function(wqim_header_version out_var)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../include/wqim.h lines
       REGEX "^#define WQIM_VERSION_(MAJOR|MINOR|PATCH|BUILD) +[0-9]+ *$")
  foreach(part MAJOR MINOR PATCH BUILD)
    set(${part} "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^#define WQIM_VERSION_${part} +([0-9]+)")
        set(${part} ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(${part} STREQUAL "")
      message(FATAL_ERROR "include/wqim.h defines no WQIM_VERSION_${part}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../include/wqim.h)
  set(${out_var} ${MAJOR}.${MINOR}.${PATCH}.${BUILD} PARENT_SCOPE)
endfunction()
