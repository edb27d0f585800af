/*
 * Walks an absolute path slash by slash, making each prefix: /a/b gives /a, then /a/b; mkdir's
 * result is ignored.
 */
#include "platform/Cocoa/OwnerFolder.h"

#include <sys/stat.h>

void OwnerFolder::MakeWithParents(const std::string &path) {
    if (path.empty() || path[0] != '/')
        return;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}
