// The game program: `PlayerI1 [--verbose] [DATA_DIR]`. The data folder becomes the resource folder
// and the working directory; without one the application's own Contents/Resources is used.
// `--verbose` shows the log's debug lines (as ENGINE_VERBOSE=1 does).
#include "Shared/GameWrapper/GameAppDelegate.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/SystemLog.h"

#include <cstring>

int main(int argc, char **argv) {
    bool haveData = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            SystemLog::SetVerbose(true);
        } else if (!haveData) {
            Bundle::SetResourceFolder(argv[i]);
            haveData = true;
        }
    }
    GameAppDelegate app;
    return app.run();
}
