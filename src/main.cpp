// kuti's entry function: the program's run is in program.cpp.
#include <vector>

#include "program.hpp"

int main(int argc, char* argv[])
{
    const std::vector<const char*> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return kuti::run_program(arguments);
}
