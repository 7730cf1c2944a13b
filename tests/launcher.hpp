// How a test starts a program built for the target: the words that go before
// the program's path in its command. None in a native build or a Windows one;
// in a Linux cross build the user-mode emulator (such as "/usr/bin/qemu-s390x",
// with any arguments it is given), since the machine's kernel cannot run the
// target's programs by itself and no binfmt handler is registered for them. tests/CMakeLists.txt
// gives every test program in that directory KUTI_PROGRAM_LAUNCHER, a list of string literals.
#pragma once

#include <string>
#include <vector>

#ifndef KUTI_PROGRAM_LAUNCHER
#error "KUTI_PROGRAM_LAUNCHER is set for the test programs by tests/CMakeLists.txt"
#endif

namespace kuti::testing {

inline std::vector<std::string> program_launcher()
{
    return {KUTI_PROGRAM_LAUNCHER};
}

}  // namespace kuti::testing
