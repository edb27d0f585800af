#pragma once
// A scratch folder for a fuzz target's files, made once per process and removed at exit. Needs
// nothing of the engine, so that the targets of the libraries beside it (the logo library, the
// defaults file) use it too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz {

inline const std::string &ScratchFolder() {
    static std::string folder;
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz scratch folder");
            std::abort();
        }
        folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
    }
    return folder;
}

// Writes the bytes as the file of that name in the scratch folder; answers its full path.
inline std::string WriteScratchFile(const std::string &name, const uint8_t *data, size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || (size && std::fwrite(data, 1, size, file) != size)) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(file);
    return path;
}

} // namespace fuzz
