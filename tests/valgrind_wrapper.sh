#!/bin/sh
# Runs the program given as arguments under valgrind's memcheck. Quiet unless
# it finds a fault: then the report goes to standard error and the status is
# 99, so a process test that checks either one fails. Leaks count as faults,
# except the storage of threads still running when a signal ends the process
# (valgrind.supp).
exec valgrind --tool=memcheck --quiet --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
  --suppressions="$(dirname "$0")/valgrind.supp" --track-fds=no "$@"
