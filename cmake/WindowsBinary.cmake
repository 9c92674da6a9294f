# What every shipped Windows binary carries: a version resource with the
# product version, and its debug symbols in a file beside it (NAME.debug,
# named in the binary's .gnu_debuglink), so that the stripped release
# binary still tells where a crash address lies.
#   wqim_windows_binary(<target> <file description> <internal name> <VFT_DLL|VFT_APP>)
function(wqim_windows_binary target description internal_name file_type)
  set(WQIM_RC_DESCRIPTION "${description}")
  set(WQIM_RC_INTERNAL_NAME "${internal_name}")
  set(WQIM_RC_FILE_TYPE "${file_type}")
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  if(file_type STREQUAL "VFT_DLL")
    set(WQIM_RC_FILE_NAME ${output_name}.dll)
  else()
    set(WQIM_RC_FILE_NAME ${output_name}.exe)
  endif()
  set(resource ${CMAKE_BINARY_DIR}/generated/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
  install(FILES $<TARGET_FILE:${target}>.debug DESTINATION bin)
endfunction()
