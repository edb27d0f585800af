// The game program: `PlayerI1 [DATA_DIR]`. The data folder becomes the resource folder and the
// working directory; without one the application's own Contents/Resources is used.
#include "Shared/GameWrapper/GameAppDelegate.h"
#include "platform/Cocoa/Bundle.h"

int main(int argc, char **argv) {
    if (argc > 1)
        Bundle::SetResourceFolder(argv[1]);
    GameAppDelegate app;
    return app.run();
}
