#pragma once
// Puts the bundle's resource folder back as a test found it.
#include "platform/Cocoa/Bundle.h"

#include <string>

class ResourceFolderGuard {
public:
    ResourceFolderGuard() : mFolder(Bundle::ResourceFolder()) {}
    ~ResourceFolderGuard() { Bundle::SetResourceFolder(mFolder); }
    ResourceFolderGuard(const ResourceFolderGuard &) = delete;
    ResourceFolderGuard &operator=(const ResourceFolderGuard &) = delete;

private:
    std::string mFolder;
};
