#include "platform/Audio/SoundServerFolder.h"

#include <sys/stat.h>

void SoundServerFolder::MakeMissing(const std::string &configHome) {
    if (configHome.empty() || configHome[0] != '/')
        return;
    // Every missing folder on the way, as the library makes them.
    const std::string folder = configHome + "/pulse";
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}
