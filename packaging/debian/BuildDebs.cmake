# The Debian packages of a Linux build tree: libwqimMAJOR (the library),
# libwqim-dev (the link, headers, pkg-config and CMake files, the reference
# backend, the guide and the examples) and wqim-host, in /usr as the
# package installs them. Their dependencies come from the shared libraries
# (dpkg-shlibdeps).
#   cmake -DBUILD=<Linux build tree> -DOUT=<folder of the .deb files> -DWORK=<scratch folder>
#         -P packaging/debian/BuildDebs.cmake
cmake_minimum_required(VERSION 3.21)

set(maintainer "WQIM developers <wqim@example.org>")
foreach(folder BUILD OUT WORK)
  get_filename_component(${folder} "${${folder}}" ABSOLUTE)
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output
                  WORKING_DIRECTORY "${source}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}): ${ARGN}\n${output}")
  endif()
endfunction()

# move(<package> <path under usr>...): from the installed tree into a package.
function(move package)
  foreach(path IN LISTS ARGN)
    get_filename_component(folder "${source}/debian/${package}/usr/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(RENAME "${staging}/usr/${path}" "${source}/debian/${package}/usr/${path}")
  endforeach()
endfunction()

file(STRINGS "${BUILD}/CMakeCache.txt" version_line REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE "^[^=]*=" "" version "${version_line}")
if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.[0-9]+$")
  message(FATAL_ERROR "no product version in ${BUILD}/CMakeCache.txt")
endif()
set(major ${CMAKE_MATCH_1})
set(library_version ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
set(deb_version ${version}-1)
set(library_package libwqim${major})
set(packages ${library_package} libwqim-dev wqim-host)

set(staging "${WORK}/staging")
set(source "${WORK}/source")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${source}/debian" "${OUT}")
run("cmake --install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${staging}/usr" --strip)

move(${library_package} lib/libwqim.so.${major} lib/libwqim.so.${library_version})
move(libwqim-dev lib/libwqim.so include lib/pkgconfig lib/cmake lib/wqim)
move(wqim-host bin/wqim-host)
# The guide keeps the package's folders, so that its links hold.
set(guide "${source}/debian/libwqim-dev/usr/share/doc/libwqim-dev")
file(MAKE_DIRECTORY "${guide}")
foreach(path README.md CHANGELOG.md docs examples reference-backend)
  file(RENAME "${staging}/usr/${path}" "${guide}/${path}")
endforeach()
file(GLOB_RECURSE left LIST_DIRECTORIES false RELATIVE "${staging}" "${staging}/*")
if(left)
  message(FATAL_ERROR "files in no package: ${left}")
endif()

# The system's folders hold the library: the pkg-config file says so plainly.
set(pc "${source}/debian/libwqim-dev/usr/lib/pkgconfig/wqim.pc")
file(READ "${pc}" text)
string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=/usr" text "${text}")
file(WRITE "${pc}" "${text}")

# What dpkg's tools read: the packages, and one entry of their history.
set(WQIM_MAINTAINER "${maintainer}")
set(MAJOR ${major})
configure_file(${CMAKE_CURRENT_LIST_DIR}/control.in "${source}/debian/control" @ONLY)
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${source}/debian/changelog"
  "wqim (${deb_version}) unstable; urgency=medium\n\n"
  "  * WQIM ${version}: see /usr/share/doc/libwqim-dev/CHANGELOG.md.\n\n"
  " -- ${maintainer}  ${date}\n")
execute_process(COMMAND gzip -9n -c "${source}/debian/changelog" OUTPUT_FILE "${source}/changelog.Debian.gz"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed (${result})")
endif()

# Programs that use the library find it as libwqimMAJOR of at least this version.
file(MAKE_DIRECTORY "${source}/debian/${library_package}/DEBIAN")
file(WRITE "${source}/debian/${library_package}/DEBIAN/shlibs"
  "libwqim ${major} ${library_package} (>= ${library_version})\n")
file(WRITE "${source}/debian/${library_package}/DEBIAN/triggers" "activate-noawait ldconfig\n")

foreach(package IN LISTS packages)
  set(root "${source}/debian/${package}")
  file(MAKE_DIRECTORY "${root}/usr/share/doc/${package}" "${root}/DEBIAN")
  file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/copyright "${root}/usr/share/doc/${package}/copyright")
  file(COPY_FILE "${source}/changelog.Debian.gz" "${root}/usr/share/doc/${package}/changelog.Debian.gz")

  # Shared objects are not programs; everything else as installed.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
  set(objects "")
  set(sums "")
  foreach(file IN LISTS files)
    if(IS_SYMLINK "${root}/${file}")
      continue()
    endif()
    if(file MATCHES "\\.so(\\.[0-9]+)*$")
      file(CHMOD "${root}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      list(APPEND objects "debian/${package}/${file}")
    elseif(file MATCHES "^usr/bin/")
      list(APPEND objects "debian/${package}/${file}")
    else()
      file(CHMOD "${root}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    file(MD5 "${root}/${file}" sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${sums}")

  file(TOUCH "${source}/debian/${package}.substvars")
  if(objects)
    run("dpkg-shlibdeps for ${package}" dpkg-shlibdeps -Tdebian/${package}.substvars
        -ldebian/${library_package}/usr/lib ${objects})
  endif()
  run("dpkg-gencontrol for ${package}" dpkg-gencontrol -p${package} -Pdebian/${package}
      -Tdebian/${package}.substvars -fdebian/files)
  run("dpkg-deb for ${package}" dpkg-deb --root-owner-group --build "debian/${package}" "${OUT}")
endforeach()
message(STATUS "${packages} ${deb_version} in ${OUT}")
