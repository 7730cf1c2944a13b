# A configure that lacks a package ends with one warning that names the part
# it leaves out and the package that brings it: this tree configured anew,
# with nlohmann's JSON reader hidden, must warn of the stream cases and
# nlohmann-json3-dev, once, at the end, with the apt line that installs it.
#
# usage: cmake -DSOURCE=DIR -DWORK=DIR -DCXX=COMPILER -DGENERATOR=NAME -P left_out_test.cmake
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
          -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the configure failed:\n${out}\n${err}")
endif()
string(REGEX MATCHALL "CMake Warning at [^\n]*left-out.cmake" warnings "${err}")
list(LENGTH warnings count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${count} warnings of what is left out, not one:\n${err}")
endif()
foreach(said IN ITEMS
    "the table of stream cases, through the library and the program (Debian: nlohmann-json3-dev)"
    "sudo apt install nlohmann-json3-dev")
  string(REGEX REPLACE "[ \n]+" " " flat "${err}")
  string(FIND "${flat}" "${said}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the warning does not say \"${said}\":\n${err}")
  endif()
endforeach()
string(FIND "${out}" "-- Generating done" generated)
if(generated EQUAL -1)
  message(FATAL_ERROR "the configure did not generate:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the configure names the stream cases and nlohmann-json3-dev as left out")
