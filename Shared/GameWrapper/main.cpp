// The game program: `PlayerI1 [--verbose] DATA_DIR`. The data folder becomes the resource folder
// and the working directory; without one the application's own Contents/Resources is used, when
// the game is installed there. `--verbose` shows the log's debug lines (as ENGINE_VERBOSE=1 does).
// With no game to play (no folder given and none installed), `--help`, or a command line it does
// not understand, the program prints its usage and ends before it starts anything or writes a file.
// Otherwise it keeps its writes to the game's folders first (Shared/GameWrapper/GameWriteBoundary).
#include "Shared/GameWrapper/GameAppDelegate.h"
#include "Shared/GameWrapper/GameWriteBoundary.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/SystemLog.h"
#include "resource/Preferences.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Whether the folder holds a game: its boot script ("_boot.lua", or the enciphered "_boot.lenc"),
// or a resource archive, which may hold the script, at any depth, in any case of letters. A folder
// too large to look through within the bounds counts as one.
bool HoldsGame(const std::filesystem::path &folder) {
    constexpr int kMaxDepth = 32;
    constexpr long kMaxEntries = 100000;
    long entries = 0;
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (const std::filesystem::recursive_directory_iterator end; !error && entry != end;
         entry.increment(error)) {
        if (++entries > kMaxEntries)
            return true;
        if (entry.depth() >= kMaxDepth)
            entry.disable_recursion_pending();
        std::string name = entry->path().filename().string();
        for (char &c : name)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (name == "_boot.lua" || name == "_boot.lenc" ||
            (name.size() > 7 && name.compare(name.size() - 7, 7, ".qvarch") == 0))
            return true;
    }
    return false;
}

int Usage(const char *program, std::FILE *to, int status) {
    std::fprintf(to,
                 "usage: %s [--verbose] DATA_DIR\n"
                 "Plays the game in the folder DATA_DIR (its _boot.lua and resources). Without DATA_DIR\n"
                 "it plays the game installed beside the program, in Contents/Resources.\n"
                 "  --verbose  shows the log's debug lines too\n",
                 program);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "PlayerI1";
    const char *program = name.c_str();
    const char *data = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            SystemLog::SetVerbose(true);
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return Usage(program, stdout, 0);
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "%s: unknown option \"%s\"\n", program, argv[i]);
            return Usage(program, stderr, 2);
        } else if (data) {
            std::fprintf(stderr, "%s: one data folder only (\"%s\", then \"%s\")\n", program, data, argv[i]);
            return Usage(program, stderr, 2);
        } else {
            data = argv[i];
        }
    }
    if (data) {
        Bundle::SetResourceFolder(data);
        // A folder that holds no game still runs to the boot script's message, writing nothing
        // into it.
        if (!HoldsGame(Bundle::ResourceFolder()))
            Preferences::SetNoGameFolder(true);
    } else if (!HoldsGame(Bundle::ResourceFolder())) {
        std::fprintf(stderr, "%s: no data folder given, and no game installed in %s\n", program,
                     std::filesystem::path(Bundle::ResourceFolder()).lexically_normal().string().c_str());
        return Usage(program, stderr, 2);
    }
    // Before any other thread, and before anything of the game's is read or run.
    KeepWritesToGameFolders();
    GameAppDelegate app;
    return app.run();
}
