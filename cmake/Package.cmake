# The release package, as `cmake --install` lays it out and ./dev package
# archives it: the library and what a host developer builds against (import
# libraries, headers, the CMake package, on Linux a pkg-config file), the
# reference backend, the host program, and the docs with their examples.
include(CMakePackageConfigHelpers)

# A Debian build names the multiarch folder (CMAKE_INSTALL_LIBDIR); the
# release packages keep lib/.
if(DEFINED CMAKE_INSTALL_LIBDIR)
  set(libdir ${CMAKE_INSTALL_LIBDIR})
else()
  set(libdir lib)
endif()

if(WIN32)
  set(WQIM_WINDOWS_PACKAGE TRUE)
  set(WQIM_PACKAGE_SYSTEM win32)
  set(WQIM_LIBRARY_FILE bin/WQIM.dll)
  set(WQIM_BACKEND_FILE bin/WQPIM.dll)
else()
  set(WQIM_WINDOWS_PACKAGE FALSE)
  set(WQIM_PACKAGE_SYSTEM linux-${CMAKE_SYSTEM_PROCESSOR})
  # The real file; its SONAME is the name a host's program loads.
  set(WQIM_LIBRARY_FILE ${libdir}/libwqim.so.${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
  set(WQIM_LIBRARY_SONAME libwqim.so.${PROJECT_VERSION_MAJOR})
  # Loaded by path, never linked: a folder of its own, apart from the
  # libraries the system's loader searches.
  set(WQIM_BACKEND_FILE ${libdir}/wqim/libwqpim.so)
endif()
# ./dev package names the folder and the archive after it.
set(WQIM_PACKAGE_NAME WQIM-${PROJECT_VERSION}-${WQIM_PACKAGE_SYSTEM})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package-name.txt CONTENT "${WQIM_PACKAGE_NAME}\n")

# The docs keep the source tree's folders, so the links between them hold.
set(WQIM_INSTALL_DOCDIR "." CACHE STRING "Where the package's README, docs and examples go")
set(config_dir ${libdir}/cmake/WQIM)
# The CMake and pkg-config files find the package's root from where they lie.
file(RELATIVE_PATH WQIM_CONFIG_TO_PREFIX /root/${config_dir} /root)
file(RELATIVE_PATH pkgconfig_to_prefix /root/${libdir}/pkgconfig /root)
set(WQIM_PC_LIBDIR ${libdir})
if(WQIM_SYSTEM_INSTALL)
  # At the system's prefix, so that pkg-config leaves the system's folders
  # out of the flags it gives.
  set(WQIM_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  set(WQIM_PC_PREFIX "\${pcfiledir}/${pkgconfig_to_prefix}")
endif()

install(TARGETS wqim RUNTIME DESTINATION bin LIBRARY DESTINATION ${libdir} ARCHIVE DESTINATION lib)
# The backend is loaded by name, never linked: no import library for it.
install(TARGETS wqpim RUNTIME DESTINATION bin LIBRARY DESTINATION ${libdir}/wqim
        ARCHIVE DESTINATION lib COMPONENT unshipped EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/include/wqim.h ${PROJECT_SOURCE_DIR}/include/wqim_answer.h ${PROJECT_SOURCE_DIR}/include/wqpim.h
        DESTINATION include)

if(WIN32)
  # An MSVC host links WQIM.lib; the mingw import library does not serve it.
  find_program(WQIM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(def_file ${PROJECT_SOURCE_DIR}/src/host/WQIM.def)
  set(msvc_import_library ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/WQIM.lib)
  add_custom_command(OUTPUT ${msvc_import_library}
    COMMAND ${WQIM_DLLTOOL} -m i386 -d ${def_file} -l ${msvc_import_library}
    DEPENDS ${def_file}
    COMMENT "Import library for MSVC hosts: WQIM.lib")
  add_custom_target(wqim_msvc_import_library ALL DEPENDS ${msvc_import_library})
  install(FILES ${msvc_import_library} ${def_file} DESTINATION lib)
  # A host built with mingw-w64 uses the package's toolchain file.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/mingw-w64-i686.cmake DESTINATION cmake)
else()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wqim.pc.in ${CMAKE_BINARY_DIR}/package/wqim.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/wqim.pc DESTINATION ${libdir}/pkgconfig)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/WQIMConfig.cmake.in ${CMAKE_BINARY_DIR}/package/WQIMConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/WQIMConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/WQIMConfig.cmake ${CMAKE_BINARY_DIR}/package/WQIMConfigVersion.cmake
        DESTINATION ${config_dir})

# The package's README is the host developer's guide; every document it
# links is in the package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${WQIM_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/BACKEND.md ${PROJECT_SOURCE_DIR}/docs/MESSAGES.md
              ${PROJECT_SOURCE_DIR}/docs/RELIABILITY.md ${PROJECT_SOURCE_DIR}/docs/SECURITY.md
              ${PROJECT_SOURCE_DIR}/docs/LOG-TRANSPORT.md
        DESTINATION ${WQIM_INSTALL_DOCDIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/minimal-backend.c ${PROJECT_SOURCE_DIR}/examples/tour.wqim
        DESTINATION ${WQIM_INSTALL_DOCDIR}/examples)
foreach(example consumer messages-host)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/${example} DESTINATION ${WQIM_INSTALL_DOCDIR}/examples)
endforeach()
# The reference backend's source, the fuller backend example; it builds on
# its own against the package.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/reference-backend DESTINATION ${WQIM_INSTALL_DOCDIR})

# Each shipped binary's link map: what THIRD-PARTY-NOTICES is made from.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/maps)
function(wqim_link_map target)
  target_link_options(${target} PRIVATE "-Wl,-Map=${CMAKE_BINARY_DIR}/maps/$<TARGET_FILE_NAME:${target}>.map")
endfunction()
wqim_link_map(wqim)
wqim_link_map(wqpim)
# A sanitizer's or fuzzer's runtime is linked into binaries that never ship.
if(WQIM_SANITIZE OR WQIM_SANITIZE_THREAD OR WQIM_BUILD_FUZZ)
  set(WQIM_SHIPS_NOTICES FALSE)
else()
  set(WQIM_SHIPS_NOTICES TRUE)
endif()

# What the package holds and nothing else: ./dev package builds this.
add_custom_target(wqim_package_contents)
add_dependencies(wqim_package_contents wqim wqpim)
if(WIN32)
  add_dependencies(wqim_package_contents wqim_msvc_import_library)
endif()

# The host program ships once its target exists; it may be defined anywhere
# in the tree, so this waits until the whole tree has been read.
function(wqim_install_host_program)
  if(TARGET wqim-host)
    add_dependencies(wqim_package_contents wqim-host)
    install(TARGETS wqim-host RUNTIME DESTINATION bin)
    if(NOT WIN32)
      install(FILES ${PROJECT_SOURCE_DIR}/tools/wqim-host/wqim-host.1 DESTINATION share/man/man1)
    endif()
    wqim_link_map(wqim-host)
  endif()
  if(NOT WQIM_SHIPS_NOTICES)
    return()
  endif()
  set(binaries "")
  foreach(target wqim wqpim wqim-host)
    if(TARGET ${target})
      if(target STREQUAL wqim)
        set(shipped ${WQIM_LIBRARY_FILE})
      elseif(target STREQUAL wqpim)
        set(shipped ${WQIM_BACKEND_FILE})
      else()
        set(shipped bin/wqim-host${CMAKE_EXECUTABLE_SUFFIX})
      endif()
      string(APPEND binaries "|${shipped}=${CMAKE_BINARY_DIR}/maps/$<TARGET_FILE_NAME:${target}>.map")
      list(APPEND shipped_targets ${target})
    endif()
  endforeach()
  string(SUBSTRING "${binaries}" 1 -1 binaries)
  set(notices ${CMAKE_BINARY_DIR}/package/THIRD-PARTY-NOTICES)
  file(GLOB notice_texts ${PROJECT_SOURCE_DIR}/packaging/notices/*.txt)
  add_custom_command(OUTPUT ${notices}
    COMMAND ${CMAKE_COMMAND} "-DBINARIES=${binaries}" -DOUT=${notices}
            -DNOTICES=${PROJECT_SOURCE_DIR}/packaging/notices -DOWN=${CMAKE_BINARY_DIR}
            "-DTITLE=WQIM ${PROJECT_VERSION} (${WQIM_PACKAGE_SYSTEM})"
            -P ${PROJECT_SOURCE_DIR}/cmake/ThirdPartyNotices.cmake
    DEPENDS ${shipped_targets} ${notice_texts} ${PROJECT_SOURCE_DIR}/cmake/ThirdPartyNotices.cmake
    COMMENT "THIRD-PARTY-NOTICES from the link maps" VERBATIM)
  add_custom_target(wqim_notices ALL DEPENDS ${notices})
  add_dependencies(wqim_package_contents wqim_notices)
  install(FILES ${notices} DESTINATION ${WQIM_INSTALL_DOCDIR})
endfunction()
cmake_language(DEFER CALL wqim_install_host_program)
