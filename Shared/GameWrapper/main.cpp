// The game program: `PlayerI1 [DATA_DIR]`. The data folder becomes the resource folder and the
// working directory; without one the bundle's own Contents/Resources is used.
#include "platform/Cocoa/Bundle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc > 1)
        Bundle::SetResourceFolder(argv[1]);
    const std::string resources = Bundle::ResourceFolder();
    if (chdir(resources.c_str()) != 0) {
        std::fprintf(stderr,
                     "Failed to set base data directory (%s), err %d. Probably have funny characters in a "
                     "directory name on disk somewhere along the way\n",
                     resources.c_str(), errno);
        return 1;
    }
    return 0;
}
