# Checks what a user meets who includes kuti/kuti.hpp with a compiler's
# default standard: under C++17 or older exactly one error, which names
# C++20, and not the errors of std::span that follow it; under C++20 none;
# and kuti/kuti.h, which that error offers instead, builds as C++17. Run as
#   cmake -DCOMPILER=... -DINCLUDE_DIRS=dir,dir -DWORK=dir -P standard_test.cmake
string(REPLACE "," ";" dirs "${INCLUDE_DIRS}")
set(flags "")
foreach(dir IN LISTS dirs)
  list(APPEND flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY "${WORK}")

# compile(HEADER STANDARD): status and errors of a file including HEADER.
function(compile header standard)
  set(source "${WORK}/includes_${standard}.cpp")
  file(WRITE "${source}" "#include <kuti/${header}>\nint main() { return 0; }\n")
  execute_process(COMMAND "${COMPILER}" -std=${standard} -fsyntax-only ${flags} "${source}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(status "${status}" PARENT_SCOPE)
  set(errors "${output}${errors}" PARENT_SCOPE)
endfunction()

foreach(standard IN ITEMS c++17 c++14)
  compile(kuti.hpp ${standard})
  string(REGEX MATCHALL "error:" found "${errors}")
  list(LENGTH found count)
  if(status EQUAL 0)
    message(SEND_ERROR "kuti.hpp built under -std=${standard}")
  elseif(NOT count EQUAL 1 OR NOT errors MATCHES "needs C\\+\\+20")
    message(SEND_ERROR "under -std=${standard}, kuti.hpp gave ${count} errors, not one naming C++20:\n${errors}")
  else()
    message(STATUS "-std=${standard}: one error, naming C++20")
  endif()
endforeach()

compile(kuti.hpp c++20)
if(NOT status EQUAL 0)
  message(SEND_ERROR "kuti.hpp did not build under -std=c++20:\n${errors}")
endif()
compile(kuti.h c++17)
if(NOT status EQUAL 0)
  message(SEND_ERROR "kuti.h did not build under -std=c++17:\n${errors}")
endif()
message(STATUS "-std=c++20 builds kuti.hpp, and -std=c++17 kuti.h")
