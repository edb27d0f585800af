#pragma once
// A game folder for a test that starts the player: the sample's room and what a window needs (vertex
// programs, property sets), without the sample's scripts, archive, movies, notes and logo, so the
// test writes its own boot script and texts.
#include <filesystem>
#include <initializer_list>
#include <string>

// Copies the room from the sample folder into data (made if missing); names in alsoLeftOut stay out too.
inline void CopyWindowedSampleRoom(const std::filesystem::path &sample, const std::filesystem::path &data,
                                   std::initializer_list<const char *> alsoLeftOut = {}) {
    namespace fs = std::filesystem;
    fs::create_directories(data);
    for (const auto &entry : fs::directory_iterator(sample)) {
        const std::string name = entry.path().filename().string();
        const fs::path extension = entry.path().extension();
        bool leftOut = !entry.is_regular_file() || extension == ".lua" || extension == ".qvarch" ||
                       extension == ".md" || extension == ".mov" || name.rfind("pelLogo", 0) == 0;
        for (const char *other : alsoLeftOut)
            leftOut = leftOut || name == other;
        if (!leftOut)
            fs::copy_file(entry.path(), data / name);
    }
    fs::copy(sample / "vtx_programs", data / "vtx_programs", fs::copy_options::recursive);
    fs::copy(sample / "Properties", data / "Properties", fs::copy_options::recursive);
}
