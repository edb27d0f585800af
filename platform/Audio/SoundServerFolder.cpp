#include "platform/Audio/SoundServerFolder.h"

#include "platform/Cocoa/OwnerFolder.h"

void SoundServerFolder::MakeMissing(const std::string &configHome) {
    if (!configHome.empty())
        OwnerFolder::MakeWithParents(configHome + "/pulse");
}
