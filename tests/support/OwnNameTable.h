#pragma once
// The name table of the running test program, which the build writes beside it after each link
// ("<program>.nametable.dat"), for tests that check engine type names. Found from the program's own
// path, so a program linked from objects compiled in another build folder still reads its own table.
#include <string>
#include <sys/types.h>
#include <unistd.h>

inline const char *OwnNameTable() {
    static const std::string path = [] {
        char program[4096];
        const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
        return length > 0 ? std::string(program, static_cast<size_t>(length)) + ".nametable.dat"
                          : std::string("nametable.dat");
    }();
    return path.c_str();
}
