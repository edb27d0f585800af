#include "resource/ObjCacheInterface.h"

LinkedList<ObjCacheInterface> &ObjCacheInterface::CacheList() {
    // Made on first use: caches may be made by static initialisers of other files.
    static LinkedList<ObjCacheInterface> list;
    return list;
}

ObjCacheInterface::ObjCacheInterface() { CacheList().AddTail(this); }

ObjCacheInterface::~ObjCacheInterface() { CacheList().Remove(this); }
