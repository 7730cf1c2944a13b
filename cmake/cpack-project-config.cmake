# Read by cpack before it makes the packages. Each Debian package's
# description (CPACK_DEBIAN_<GROUP>_DESCRIPTION in packaging.cmake) starts
# with its own summary line; cpack would put the project's summary in front of
# it while CPACK_PACKAGE_DESCRIPTION_SUMMARY is set.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
