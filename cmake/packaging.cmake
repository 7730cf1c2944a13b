# Installing kuti like any other Unix tool: the program in bin/, its manual in
# share/man/man1/, and a Debian package of both made by `cpack -G DEB`.

set(KUTI_MANUAL "${PROJECT_SOURCE_DIR}/doc/kuti.1")

install(TARGETS kuti RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT program)
install(FILES "${KUTI_MANUAL}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT manual)

# Debian ships manuals compressed with `gzip -9n` (no name, no time stamp, so
# the package is the same from one build to the next). The package takes this
# copy in place of the plain one; a plain `cmake --install` never installs it.
find_program(KUTI_GZIP gzip)
if(KUTI_GZIP)
  set(KUTI_PACKAGED_MANUAL "kuti.1.gz")
  add_custom_command(
    OUTPUT "${PROJECT_BINARY_DIR}/kuti.1.gz"
    COMMAND "${KUTI_GZIP}" -9n -c "${KUTI_MANUAL}" > "${PROJECT_BINARY_DIR}/kuti.1.gz"
    DEPENDS "${KUTI_MANUAL}"
    COMMENT "Compressing the manual page for the package"
    VERBATIM)
  add_custom_target(kuti_manual_gz ALL DEPENDS "${PROJECT_BINARY_DIR}/kuti.1.gz")
  install(FILES "${PROJECT_BINARY_DIR}/kuti.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT packaged_manual EXCLUDE_FROM_ALL)
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};program;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};packaged_manual;/")
else()
  set(KUTI_PACKAGED_MANUAL "kuti.1")
endif()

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

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kuti_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from dpkg-shlibdeps on the binary

include(CPack)
