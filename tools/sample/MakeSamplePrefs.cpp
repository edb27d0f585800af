// Writes the sample game's window preferences "Properties/Preferences/prefs_gamewindow.prop" through
// the game window's own writer: windowed, 800 x 600, black background. The set is a parent of the
// player's "prefs.prop", so a fresh copy of the game opens a window, while "prefs.prop" itself stays
// the game's own file (made at the first start and written back at every quit).
//
//   MakeSamplePrefs FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/String.h"
#include "engine/GameWindow.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "tools/SampleToolSetup.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSamplePrefs FOLDER\n");
        return 2;
    }
    const SampleToolSetup setup(SAMPLE_PREFS_NAME_TABLE);

    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::absolute(fs::path(SampleToolSetup::Folder(argv[1])), error);
    const fs::path written = folder / "Properties" / "Preferences" / "prefs_gamewindow.prop";
    // The folder exists before the file system scans the home directory, so the writer finds it there.
    fs::create_directories(written.parent_path(), error);
    bool ok = false;
    if (!error) {
        String home(folder.string().c_str());
        String::ForwardSlashesToBackslashes(home);
        if (home.empty() || home.back() != '\\')
            home += '\\';
        FileSysBase fileSys;
        DirectoryWin32 directory(home, true);
        fileSys.AddDirectory(&directory);
        fileSys.SetHomeDirectory(&directory);
        GameWindow window;
        window.WriteDefaultPrefs();
        ok = fs::is_regular_file(written, error);
    }
    std::printf("%s Properties/Preferences/prefs_gamewindow.prop\n", ok ? "wrote" : "could not write");
    return ok ? 0 : 1;
}
