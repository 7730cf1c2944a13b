# Installing kuti like any other Unix tool and library: the program in bin/
# and its manual in share/man/man1/; the library's headers in include/kuti/,
# libkuti.a, libkuti.so.1 and its links in lib/, its CMake package and
# kuti.pc, and its manual kuti.3. `cpack -G DEB` makes three Debian packages
# of them: kuti (the program), libkuti1 (the shared library) and libkuti-dev
# (everything needed to build with the library).

include(CMakePackageConfigHelpers)

set(KUTI_MANUAL "${PROJECT_SOURCE_DIR}/doc/kuti.1")
set(KUTI_LIBRARY_MANUAL "${PROJECT_SOURCE_DIR}/doc/kuti.3")
set(kuti_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/kuti")

# Install components, each in one Debian package (see the groups below):
#   program, packaged_manual                      -> kuti
#   shared_library                                -> libkuti1
#   development, packaged_library_manual          -> libkuti-dev
# manual and library_manual, the plain pages, are what `cmake --install`
# installs; the packages take the gzipped pages in their place.
install(TARGETS kuti RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT program)
install(FILES "${KUTI_MANUAL}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT manual)
install(FILES "${KUTI_LIBRARY_MANUAL}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man3"
  COMPONENT library_manual)

# The library. The CMake package defines one target, kuti::kuti, from one of
# two export sets: the shared library's where it is installed, unless the user
# sets KUTI_USE_STATIC_LIBS before find_package(kuti); the static library's
# otherwise (see cmake/kuti-config.cmake.in).
install(TARGETS kuti_library EXPORT kuti-static-targets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
install(EXPORT kuti-static-targets NAMESPACE kuti:: DESTINATION "${kuti_cmake_dir}"
  COMPONENT development)
if(TARGET kuti_shared)
  install(TARGETS kuti_shared EXPORT kuti-shared-targets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
      COMPONENT shared_library NAMELINK_COMPONENT development)
  install(EXPORT kuti-shared-targets NAMESPACE kuti:: DESTINATION "${kuti_cmake_dir}"
    COMPONENT development)
endif()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/kuti" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  COMPONENT development)

configure_file(cmake/kuti-config.cmake.in kuti-config.cmake @ONLY)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/kuti-config-version.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/kuti-config.cmake" "${PROJECT_BINARY_DIR}/kuti-config-version.cmake"
  DESTINATION "${kuti_cmake_dir}" COMPONENT development)

# kuti.pc, for pkg-config. Its prefix is found from where the file lies, so
# the same file serves `cmake --install --prefix ANY` and the package in /usr.
# A static link of a C program needs the C++ run-time that the library uses:
# the C++ compiler's own libraries, less those that every C link has anyway.
set(kuti_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH kuti_pc_to_prefix "/prefix/${kuti_pc_dir}" "/prefix")
string(REGEX REPLACE "/$" "" kuti_pc_to_prefix "${kuti_pc_to_prefix}")
set(KUTI_PC_PREFIX "\${pcfiledir}/${kuti_pc_to_prefix}")
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(KUTI_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(KUTI_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(kuti_cxx_run_time ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_DUPLICATES kuti_cxx_run_time)
list(REMOVE_ITEM kuti_cxx_run_time c gcc gcc_s gcc_eh)
list(TRANSFORM kuti_cxx_run_time PREPEND "-l")
# The stream engine's threads: empty where the C library holds them.
list(APPEND kuti_cxx_run_time ${CMAKE_THREAD_LIBS_INIT})
list(JOIN kuti_cxx_run_time " " KUTI_PC_LIBS_PRIVATE)
configure_file(cmake/kuti.pc.in kuti.pc @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/kuti.pc" DESTINATION "${kuti_pc_dir}" COMPONENT development)

# Debian ships manuals compressed with `gzip -9n` (no name, no time stamp, so
# the package is the same from one build to the next). The packages take these
# copies in place of the plain ones; a plain `cmake --install` never installs
# them.
find_program(KUTI_GZIP gzip)
if(KUTI_GZIP)
  foreach(page IN ITEMS kuti.1 kuti.3)
    add_custom_command(
      OUTPUT "${PROJECT_BINARY_DIR}/${page}.gz"
      COMMAND "${KUTI_GZIP}" -9n -c "${PROJECT_SOURCE_DIR}/doc/${page}" > "${PROJECT_BINARY_DIR}/${page}.gz"
      DEPENDS "${PROJECT_SOURCE_DIR}/doc/${page}"
      COMMENT "Compressing the manual page ${page} for the package"
      VERBATIM)
  endforeach()
  add_custom_target(kuti_manual_gz ALL DEPENDS "${PROJECT_BINARY_DIR}/kuti.1.gz" "${PROJECT_BINARY_DIR}/kuti.3.gz")
  install(FILES "${PROJECT_BINARY_DIR}/kuti.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT packaged_manual EXCLUDE_FROM_ALL)
  install(FILES "${PROJECT_BINARY_DIR}/kuti.3.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man3" COMPONENT packaged_library_manual EXCLUDE_FROM_ALL)
  set(kuti_packaged_manual packaged_manual)
  set(kuti_packaged_library_manual packaged_library_manual)
else()
  set(kuti_packaged_manual manual)
  set(kuti_packaged_library_manual library_manual)
endif()

# Component packages: the components above, in three groups.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_COMPONENTS_ALL program ${kuti_packaged_manual} development ${kuti_packaged_library_manual})
if(TARGET kuti_shared)
  list(APPEND CPACK_COMPONENTS_ALL shared_library)
endif()
foreach(component program ${kuti_packaged_manual})
  string(TOUPPER "${component}" component)
  set(CPACK_COMPONENT_${component}_GROUP tool)
endforeach()
set(CPACK_COMPONENT_SHARED_LIBRARY_GROUP lib)
foreach(component development ${kuti_packaged_library_manual})
  string(TOUPPER "${component}" component)
  set(CPACK_COMPONENT_${component}_GROUP dev)
endforeach()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "kuti maintainers")
set(CPACK_PACKAGE_CONTACT "kuti maintainers <maintainers@users.noreply.c-seed-f6334350.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spell integers in kuti, lakh, hajar and shata")
# The long description, in lines short enough for a Debian control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "kuti is a filter that reads signed decimal integers on standard input"
  "and writes one numbered line for each, spelling the number in four units"
  "of the South Asian numbering: kuti (ten million), lakh (one hundred"
  "thousand), hajar (one thousand) and shata (one hundred). For example,"
  "61734902 is spelt as 6 kuti 17 lakh 34 hajar 9 shata 2.")
set(CPACK_STRIP_FILES ON)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR "DEB")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # <package>_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from dpkg-shlibdeps on the binaries
# libkuti1 says which package provides libkuti.so.1 (DEBIAN/shlibs), so that
# dpkg-shlibdeps finds it for programs that link it, and runs ldconfig.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Each package's description starts with its own summary line; cpack would
# put CPACK_PACKAGE_DESCRIPTION_SUMMARY in front of it (see the file).
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack-project-config.cmake")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME "kuti")
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION "utils")
string(JOIN "\n" CPACK_DEBIAN_TOOL_DESCRIPTION
  "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" "${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME "libkuti${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION "libs")
string(JOIN "\n" CPACK_DEBIAN_LIB_DESCRIPTION
  "library to spell integers in kuti, lakh, hajar and shata"
  "libkuti spells integers in four units of the South Asian numbering:"
  "kuti (ten million), lakh (one hundred thousand), hajar (one thousand)"
  "and shata (one hundred), 61734902 as 6 kuti 17 lakh 34 hajar 9 shata 2,"
  "one value at a time or as a stream of numbered lines, as the kuti"
  "program does."
  "This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME "libkuti-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${CPACK_DEBIAN_LIB_PACKAGE_NAME} (= ${PROJECT_VERSION})")
string(JOIN "\n" CPACK_DEBIAN_DEV_DESCRIPTION
  "library to spell integers in kuti, lakh, hajar and shata: development files"
  "libkuti spells integers in four units of the South Asian numbering:"
  "kuti (ten million), lakh (one hundred thousand), hajar (one thousand)"
  "and shata (one hundred), 61734902 as 6 kuti 17 lakh 34 hajar 9 shata 2."
  "This package holds the C and C++ headers, the static library, the CMake"
  "package (find_package(kuti)), the pkg-config file kuti.pc and the manual"
  "page kuti(3).")

include(CPack)
