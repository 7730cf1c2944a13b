# Checks that each layer of src/ sees the headers of its own layer and of the
# layers it builds on, and not those of a layer above: a file that includes a
# header of a layer above its own does not build. Run as
#   cmake -DCOMPILER=... -DCASES=... -P layers_test.cmake
# where CASES is a list of LAYER|HEADER|EXPECT|INCLUDE-DIRS cases, the
# include directories joined with commas, and EXPECT `sees` or `blind`.
foreach(case IN LISTS CASES)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 header)
  list(GET fields 2 expect)
  list(GET fields 3 dirs)
  string(REPLACE "," ";" dirs "${dirs}")
  set(flags "")
  foreach(dir IN LISTS dirs)
    list(APPEND flags "-I${dir}")
  endforeach()
  set(source "${CMAKE_CURRENT_BINARY_DIR}/layers_test_${layer}.cpp")
  file(WRITE "${source}" "#include \"${header}\"\n")
  execute_process(COMMAND "${COMPILER}" -std=c++20 -fsyntax-only ${flags} "${source}"
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(expect STREQUAL "sees" AND NOT status EQUAL 0)
    message(SEND_ERROR "${layer} should see ${header}:\n${errors}")
  elseif(expect STREQUAL "blind")
    if(status EQUAL 0)
      message(SEND_ERROR "${layer} sees ${header}, a header of a layer above it")
    elseif(NOT errors MATCHES "${header}")
      message(SEND_ERROR "${layer} failed on ${header} for another reason:\n${errors}")
    endif()
  endif()
  message(STATUS "${layer} ${expect} ${header}")
endforeach()
