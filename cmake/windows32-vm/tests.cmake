# The 32-bit Windows build's tests, run in a virtual machine under the 32-bit
# wine: this machine's kernel runs no 32-bit code, so no emulator runs them
# here. CTest runs three kinds of test on the host:
#   windows32.image    makes the machine's disk image, once (see `image`): a
#                      Debian system with wine and a ready wine prefix, kept
#                      in KUTI_WINDOWS32_VM_CACHE; later runs find it there;
#   windows32.machine  boots the machine, which runs every test program in
#                      turn (see `run-jobs`) and writes each one's output and
#                      exit status to windows32-vm/output/ in the build;
#   one per program    named as the test would be elsewhere, reporting that
#                      program's output and status (see `report`).
# The programs' tests pass or fail together: a program that fails shows its
# failing tests in its output.
include_guard(GLOBAL)

set(KUTI_WINDOWS32_VM_CACHE /var/cache/kuti-windows32 CACHE PATH
    "Where the virtual machine's image for the 32-bit Windows tests is kept")
option(KUTI_WINDOWS32_VM_DIFFERENTIAL
  "Run the differential tests in the virtual machine too (4 to 10 minutes more)" OFF)
# The scripts are in KUTI_WINDOWS32_VM (the toolchain file sets it); the
# machine's jobs and output in the build's windows32-vm/.
set(kuti_vm_dir ${PROJECT_BINARY_DIR}/windows32-vm)
# Jobs of programs no longer built must not run: the list is made afresh.
file(REMOVE_RECURSE ${kuti_vm_dir}/jobs)

add_test(NAME windows32.image COMMAND ${KUTI_WINDOWS32_VM}/image ${KUTI_WINDOWS32_VM_CACHE})
# Cold: about 10 minutes of downloads and installs, then 3 to 6 for the prefix.
set_tests_properties(windows32.image PROPERTIES TIMEOUT 3600 FIXTURES_SETUP windows32_image)

add_test(NAME windows32.machine COMMAND ${KUTI_WINDOWS32_VM}/run
  ${KUTI_WINDOWS32_VM_CACHE} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR} ${kuti_vm_dir})
set_tests_properties(windows32.machine PROPERTIES
  TIMEOUT 3600 FIXTURES_REQUIRED windows32_image FIXTURES_SETUP windows32_machine)

# kuti_vm_test(NAME TARGET [ARGUMENT...]): runs TARGET's program with the
# arguments in the machine, in this directory of the build, and adds the
# test NAME that reports it.
function(kuti_vm_test name target)
  set(kuti_vm_dir ${PROJECT_BINARY_DIR}/windows32-vm)
  set(lines "${CMAKE_CURRENT_BINARY_DIR}\n$<TARGET_FILE:${target}>\n")
  foreach(argument IN LISTS ARGN)
    string(APPEND lines "${argument}\n")
  endforeach()
  file(GENERATE OUTPUT ${kuti_vm_dir}/jobs/${name} CONTENT "${lines}")
  add_test(NAME ${name} COMMAND ${KUTI_WINDOWS32_VM}/report ${kuti_vm_dir}/output ${name})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED windows32_machine)
endfunction()
