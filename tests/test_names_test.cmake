# Checks that the GoogleTest programs list their tests under the same names
# on every run, as CTest registers them from that list: each program lists
# them twice, and the lists must be the same, with no parameter shown as raw
# bytes (GoogleTest's "N-byte object <...>", which shows the addresses that
# a parameter holds) and none numbered rather than named, as CTest takes the
# names without the values GoogleTest prints beside them. Run as
#   cmake -DPROGRAMS=program,program -P test_names_test.cmake
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
  foreach(run IN ITEMS first second)
    execute_process(COMMAND "${program}" --gtest_list_tests
                    RESULT_VARIABLE status OUTPUT_VARIABLE ${run} ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${program} --gtest_list_tests failed:\n${errors}")
    endif()
  endforeach()
  get_filename_component(name "${program}" NAME)
  if(first MATCHES "[^\n]*-byte object <[^\n]*")
    message(SEND_ERROR "${name} shows a parameter as its bytes:\n${CMAKE_MATCH_0}")
  elseif(first MATCHES "\n  [^\n]*/0  # GetParam\\(\\) = [^0\n][^\n]*|\n  [^\n]*/0  # GetParam\\(\\) = 0[^\n]+")
    # GoogleTest numbers the parameters of an instantiation without a name
    # generator from 0: a first one named 0 whose value is not 0.
    message(SEND_ERROR "${name} numbers a parameter where its instantiation should name it "
                       "(a name generator, the fourth argument of INSTANTIATE_TEST_SUITE_P):${CMAKE_MATCH_0}")
  elseif(NOT first STREQUAL second)
    message(SEND_ERROR "${name} lists its tests under other names on a second run")
  else()
    string(REGEX MATCHALL "\n  " tests "${first}")
    list(LENGTH tests count)
    message(STATUS "${name}: the same ${count} names on both runs")
  endif()
endforeach()
