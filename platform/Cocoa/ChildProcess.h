#pragma once
// Starts the programs this one runs (the alert panels' program, the URL opener) with posix_spawn and
// an argument vector, never through a shell. A started program gets its standard streams and
// nothing else: none of this process's other descriptors (its pipes, what it inherited, files opened
// without close-on-exec) reach it.
#include <string>
#include <sys/types.h>
#include <vector>

namespace Cocoa {

class ChildProcess {
public:
    // What a standard stream of the program is: /dev/null, this process's own, or the descriptor.
    static constexpr int kNull = -1;
    static constexpr int kInherit = -2;
    struct Streams {
        int input = kNull;
        int output = kNull;
        int error = kNull;
    };

    struct Options {
        Streams streams;
        // A process group of its own (which it leads), so that it and whatever it starts end together,
        // and a terminal's interrupt meant for the game does not reach it.
        bool ownGroup = true;
        // Default signal handling, none blocked, whatever this process had.
        bool defaultSignals = true;
        // A program of this build: started under the emulator this process runs under, if any.
        bool underOwnEmulator = false;
        // The environment; when null this process's (under the emulator, EnvironmentForEmulator).
        const std::vector<std::string> *environment = nullptr;
    };

    // Starts the program at the path with the arguments (the program's path is its first word). The
    // process, or -1 with the error number in `error`.
    static pid_t Start(const std::string &program, const std::vector<std::string> &arguments, const Options &options,
                       int &error);

    // The words that start a program of this build under the user-mode emulator this process runs
    // under, found at run time (the emulator's real command line, of which the emulated program's
    // own words are the end); empty when it runs natively.
    static const std::vector<std::string> &EmulatorWords();

    // The environment a program of this build gets under EmulatorWords: this process's, without the
    // variables the emulator's words set for the emulated program (the emulator itself, a program of
    // the host, is not given them; its words set them again).
    static std::vector<std::string> EnvironmentForEmulator();
};

} // namespace Cocoa
