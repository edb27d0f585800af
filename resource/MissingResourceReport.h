#pragma once
// The warning that names a resource the game needs and that no folder of the file system and no
// archive holds, with who asked for it. Each name (without regard to case) is named once a run; the
// run's end counts its repeats (WarningTally).
#include <string_view>

class MissingResourceReport {
public:
    // Writes `"name" was not found (asked for by <requester>)` unless the name was named before;
    // safe from any thread.
    static void Write(std::string_view name, std::string_view requester);
    // Forgets the names already named, uncounted, so that a test starts from a fresh run.
    static void ForgetForTests();
};
