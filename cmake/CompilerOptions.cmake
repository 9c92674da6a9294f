# Warnings and sanitizers shared by every target of the project.
add_library(wqim_options INTERFACE)
target_compile_options(wqim_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)

if(WIN32)
  # Wide Win32 API everywhere; no min/max macros in portable code.
  target_compile_definitions(wqim_options INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
endif()

if(WQIM_SANITIZE)
  target_compile_options(wqim_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(wqim_options INTERFACE -fsanitize=address,undefined)
endif()

if(WQIM_SANITIZE_THREAD)
  target_compile_options(wqim_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(wqim_options INTERFACE -fsanitize=thread)
endif()

if(WQIM_BUILD_FUZZ)
  # The library's code, not only each fuzzer's own file, guides the fuzzers.
  target_compile_options(wqim_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# What every shipped binary (library, backend, host program) links with.
add_library(wqim_shipped INTERFACE)
if(WQIM_SELF_CONTAINED)
  # The C++ run time, libgcc and every static library linked in, none of
  # their symbols exported: a host's own C++ run time never meets them.
  target_link_options(wqim_shipped INTERFACE -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL)
endif()
