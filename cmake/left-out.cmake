# What a configure leaves out for want of a package, said once at its end.
#
#   kuti_left_out(WHAT PACKAGE)  notes that WHAT is not built or not tested
#                                on this machine, and the Debian PACKAGE that
#                                would bring it.
#   kuti_left_out_summary()      at the end of the configure: one warning
#                                naming every part noted, with its package,
#                                and the line that installs them all.
#
# Parts left out by design (the sanitizer and cross builds' own choices, told
# in tests/CMakeLists.txt) are not noted: they would not come back with any
# package.

function(kuti_left_out what package)
  set_property(GLOBAL APPEND PROPERTY kuti_left_out "${what}|${package}")
endfunction()

function(kuti_left_out_summary)
  get_property(parts GLOBAL PROPERTY kuti_left_out)
  if(NOT parts)
    return()
  endif()
  set(lines "")
  set(packages "")
  foreach(part IN LISTS parts)
    string(REPLACE "|" ";" fields "${part}")
    list(GET fields 0 what)
    list(GET fields 1 package)
    string(APPEND lines "\n  ${what} (Debian: ${package})")
    list(APPEND packages ${package})
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(JOIN packages " " packages)
  message(WARNING "This machine lacks what some of kuti is built or tested with, "
                  "and this build leaves it out:${lines}\n"
                  "Install the packages named (sudo apt install ${packages}) and configure "
                  "again to build and run everything.")
endfunction()
