// kuti's entry function: the program's run is in program.cpp.
#include <cstddef>
#include <span>

#include "program.hpp"

int main(int argc, char* argv[])
{
    // The arguments after the program's name, where they are: nothing is
    // allocated before run_program has made sure that memory can be had.
    const std::size_t count = argc > 0 ? static_cast<std::size_t>(argc) : 0;
    const std::span<const char* const> arguments(argv, count);
    return kuti::run_program(arguments.subspan(count > 0 ? 1 : 0));
}
