# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS in
# packaging.cmake). CPack writes a postinst and a postrm that call ldconfig
# into every package that holds a shared library under /usr/lib, and cannot be
# told not to; Debian has the ldconfig trigger (cmake/debian/triggers) do that
# instead, once after all packages are unpacked. This takes the two scripts
# out of the shared library's package again, with dpkg-deb, where it is
# installed; elsewhere the package keeps them, which does no harm.
find_program(KUTI_DPKG_DEB dpkg-deb)
if(NOT KUTI_DPKG_DEB)
  message(STATUS "dpkg-deb is not installed: the shared library's package keeps CPack's ldconfig calls")
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  if(NOT name MATCHES "^libkuti[0-9]+_.*\\.deb$")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/ldconfig-trigger/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/ldconfig-trigger")
  execute_process(COMMAND "${KUTI_DPKG_DEB}" --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND "${KUTI_DPKG_DEB}" --root-owner-group -Zgzip --build "${tree}" "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "${name}: ldconfig is left to the trigger")
endforeach()
