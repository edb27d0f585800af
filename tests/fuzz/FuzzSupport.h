#pragma once
// What every fuzz target shares: a scratch folder of its own as the working directory (preferences
// and user folders inside it), the target's name table and the built-in operations, one console
// that keeps its lines in memory, and each input written there as a file, because the readers
// read files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/String.h"
#include "meta/IntrinsicOperations.h"
#include "meta/NameTable.h"
#include "tests/core/ConsoleTestSupport.h"

namespace fuzz {

inline std::string &Folder() {
    static std::string folder;
    return folder;
}

// Once per process, before the first input; answers the scratch folder.
inline const std::string &Start() {
    static const bool started = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
            std::perror("fuzz scratch folder");
            std::abort();
        }
        Folder() = pattern;
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(name, (pattern + "/" + name).c_str(), 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        NameTable::SetFileName(FUZZ_NAME_TABLE);
        NameTable::Enable();
        RegisterIntrinsicSerializers();
        RegisterIntrinsicToString();
        RegisterIntrinsicFromString();
        RegisterIntrinsicObjectState();
        RegisterIntrinsicEquivalence();
        // Lines go to the console's ring of text, not to the terminal.
        static TestConsole *console = new TestConsole;
        (void)console;
        return true;
    }();
    (void)started;
    return Folder();
}

// Writes the bytes as the file of that name in the scratch folder; answers its full path.
inline String WriteInput(const std::string &name, const uint8_t *data, size_t size) {
    const std::string path = Folder() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || (size && std::fwrite(data, 1, size, file) != size)) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(file);
    return String(path.c_str());
}

} // namespace fuzz
