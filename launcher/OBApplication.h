#pragma once
// The launcher: on the application's first start it replaces its own executable with a link to the
// build of the game program that suits the processor (PlayerI1 on Intel, PlayerG3, PlayerG4 or
// PlayerG5 on PowerPC), tells the user to start the application again and ends. It starts nothing.
#include "platform/HostInfo/HostInfo.h"

#include <string>

class OBApplication {
public:
    // The build for a processor: the 970 PlayerG5, a 750 or earlier PlayerG3, other PowerPCs
    // PlayerG4, Intel PlayerI1, anything else PlayerG3.
    static const char *buildNameFor(const HostInfo::BasicInfo &host);

    // The program's start: the set-up for the running host and this executable, then the end.
    void finishLaunching();

    // The set-up for the host's processor and the executable's path (empty: none): logs what it
    // does, links the executable's name to the build and shows "Setup Complete"; a failure is
    // logged and shown as "Application Error". The new link is made under a temporary name and
    // renamed over the executable, so the folder never lacks an executable. True when it linked.
    static bool setUp(const HostInfo::BasicInfo &host, const std::string &executablePath);
};
