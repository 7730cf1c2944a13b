# Installing kuti like any other Unix tool and library: the program in bin/
# and its manual in share/man/man1/; the library's headers in include/kuti/,
# libkuti.a, libkuti.so.1 and its links in lib/, its CMake package and
# kuti.pc, and its manual kuti.3. `cpack -G DEB` makes three Debian packages
# of them: kuti (the program), libkuti1 (the shared library) and libkuti-dev
# (everything needed to build with the library), each with the licence in
# /usr/share/doc/<package>/copyright and a changelog beside it.

include(CMakePackageConfigHelpers)

set(KUTI_MANUAL "${PROJECT_SOURCE_DIR}/doc/kuti.1")
set(KUTI_LIBRARY_MANUAL "${PROJECT_SOURCE_DIR}/doc/kuti.3")
set(kuti_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/kuti")

# Install components, each in one Debian package (see the groups below):
#   program, packaged_manual                      -> kuti
#   shared_library                                -> libkuti1
#   development, packaged_library_manual          -> libkuti-dev
#   package_documents_<group>                     -> each package's
# manual and library_manual, the plain pages, and licence, the file LICENSE,
# are what `cmake --install` installs; the packages take the gzipped pages and
# Debian's copyright and changelog in their place.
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
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/kuti" "${kuti_generated_include_dir}/kuti"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT licence)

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
list(JOIN kuti_cxx_run_time " " KUTI_PC_LIBS_PRIVATE)
configure_file(cmake/kuti.pc.in kuti.pc @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/kuti.pc" DESTINATION "${kuti_pc_dir}" COMPONENT development)

set(CPACK_PACKAGE_VENDOR "kuti maintainers")
set(CPACK_PACKAGE_CONTACT "kuti maintainers <maintainers@users.noreply.c-seed-f6334350.example>")

# Debian ships manuals and changelogs compressed with `gzip -9n` (no name,
# no time stamp, so the package is the same from one build to the next). The
# packages take these copies in place of the plain pages; a plain
# `cmake --install` never installs them.
find_program(KUTI_GZIP gzip)
if(KUTI_GZIP)
  # The changelog, made from NEWS.md (see the script): the packages and the
  # file cannot disagree.
  add_custom_command(
    OUTPUT "${PROJECT_BINARY_DIR}/changelog"
    COMMAND "${CMAKE_COMMAND}" "-DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md" "-DVERSION=${PROJECT_VERSION}"
            "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" "-DOUTPUT=${PROJECT_BINARY_DIR}/changelog"
            -P "${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/NEWS.md" "${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake"
    COMMENT "Making the packages' changelog from NEWS.md"
    VERBATIM)
  set(kuti_gzipped "")
  foreach(source IN ITEMS "${PROJECT_SOURCE_DIR}/doc/kuti.1" "${PROJECT_SOURCE_DIR}/doc/kuti.3"
                          "${PROJECT_BINARY_DIR}/changelog")
    get_filename_component(name "${source}" NAME)
    add_custom_command(
      OUTPUT "${PROJECT_BINARY_DIR}/${name}.gz"
      COMMAND "${KUTI_GZIP}" -9n -c "${source}" > "${PROJECT_BINARY_DIR}/${name}.gz"
      DEPENDS "${source}"
      COMMENT "Compressing ${name} for the packages"
      VERBATIM)
    list(APPEND kuti_gzipped "${PROJECT_BINARY_DIR}/${name}.gz")
  endforeach()
  add_custom_target(kuti_packaged_gz ALL DEPENDS ${kuti_gzipped})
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

# Each package's /usr/share/doc/<package>/: the licence in Debian's
# machine-readable format, made from LICENSE, whose MIT licence Debian calls
# Expat; and the changelog made from NEWS.md, gzipped like the manuals.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" kuti_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" kuti_match "${kuti_licence}")
set(KUTI_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${kuti_licence}" "Permission is hereby granted" kuti_licence_start)
string(SUBSTRING "${kuti_licence}" ${kuti_licence_start} -1 kuti_licence)
# One space before every line, and a full stop for an empty one.
string(STRIP "${kuti_licence}" kuti_licence)
string(REPLACE "\n\n" "\n.\n" kuti_licence "${kuti_licence}")
string(REPLACE "\n" "\n " KUTI_LICENSE_TEXT " ${kuti_licence}")
configure_file(cmake/debian/copyright.in copyright @ONLY)
set(kuti_package_documents "${PROJECT_BINARY_DIR}/copyright")
if(KUTI_GZIP)
  list(APPEND kuti_package_documents "${PROJECT_BINARY_DIR}/changelog.gz")
endif()
foreach(group_and_package IN ITEMS tool:kuti lib:libkuti${PROJECT_VERSION_MAJOR} dev:libkuti-dev)
  string(REPLACE ":" ";" group_and_package "${group_and_package}")
  list(GET group_and_package 0 group)
  list(GET group_and_package 1 package)
  install(FILES ${kuti_package_documents} DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
    COMPONENT package_documents_${group} EXCLUDE_FROM_ALL)
endforeach()

# Component packages: the components above, in three groups.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_COMPONENTS_ALL program ${kuti_packaged_manual} package_documents_tool
  development ${kuti_packaged_library_manual} package_documents_dev)
if(TARGET kuti_shared)
  list(APPEND CPACK_COMPONENTS_ALL shared_library package_documents_lib)
endif()
foreach(component program ${kuti_packaged_manual} package_documents_tool)
  string(TOUPPER "${component}" component)
  set(CPACK_COMPONENT_${component}_GROUP tool)
endforeach()
set(CPACK_COMPONENT_SHARED_LIBRARY_GROUP lib)
set(CPACK_COMPONENT_PACKAGE_DOCUMENTS_LIB_GROUP lib)
foreach(component development ${kuti_packaged_library_manual} package_documents_dev)
  string(TOUPPER "${component}" component)
  set(CPACK_COMPONENT_${component}_GROUP dev)
endforeach()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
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
# Debian's ldconfig trigger, which runs ldconfig once after all packages are
# unpacked, in place of the ldconfig calls that CPack writes into a postinst
# and a postrm, and that the script takes out again.
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/cmake/debian/triggers")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/deb-ldconfig-trigger.cmake")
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
