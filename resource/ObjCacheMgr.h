#pragma once
// The one registry of the object caches, keyed by resource file extension (without the dot,
// exact and case-sensitive). It turns a resource name into the cached-object record of its file
// name, creating an empty record that loads on first use. It does not own the caches.
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "core/ConsoleBase.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/ObjCacheInterface.h"

class CachedObjInterface;
class ConsoleBase;

class ObjCacheMgr {
public:
    // Becomes the global manager.
    ObjCacheMgr();
    ~ObjCacheMgr();
    ObjCacheMgr(const ObjCacheMgr &) = delete;
    ObjCacheMgr &operator=(const ObjCacheMgr &) = delete;

    // The global manager; null when there is none.
    static ObjCacheMgr *Instance() { return spInstance; }
    // The global console at level 0 on the "Cache" channel; null when there is none.
    static ConsoleBase *Console(int32_t severity = ConsoleBase::kUnrated);

    // A second cache under the same extension replaces the first.
    void AddCache(ObjCacheInterface *cache, const String &extension);
    // Null, after a console line, when no cache serves the extension.
    Ptr<ObjCacheInterface> FindCache(std::string_view extension);
    // The cache of resource type T; null, without a message, when there is none.
    template <class T> Ptr<ObjCacheInterface> FindCache() {
        const MetaClassDescription *description = MetaClassDescription_Typed<T>::GetMetaClassDescription();
        for (auto &[extension, cache] : mCaches)
            if (cache && cache->GetClassDescription() == description)
                return cache;
        return nullptr;
    }

    // The record of the name's file name, created when missing; null for an empty name and, with
    // a console line, for a name no cache serves. Nothing is loaded.
    Ptr<CachedObjInterface> RetrieveObject(const String &name);
    // The same without the test for an empty name and without lines of its own.
    Ptr<CachedObjInterface> RetrieveObjectQuiet(const String &name);
    // The record of exactly that name (no folder part removed); never creates one.
    Ptr<CachedObjInterface> FindCachedObject(const String &name);
    // The record that holds the object, in the first cache of type T.
    template <class T>
    requires std::is_class_v<T> Ptr<CachedObjInterface> FindCachedObject(const T *object) {
        for (auto &[extension, cache] : mCaches)
            if (cache && cache->GetTypeInfo() == typeid(T))
                return cache->Find(static_cast<const void *>(object));
        return nullptr;
    }
    Ptr<CachedObjInterface> AddCachedObject(const String &name, void *object,
                                            MetaClassDescription *objectClass);
    void RemoveCachedObject(const String &name);
    // Asks every cache in turn; the name's extension is not used.
    bool RemoveUnlockedObject(const String &name);
    void DetachCachedObject(Ptr<CachedObjInterface> &record);
    void GetCachedObjectNames(Set<String> &names);
    // Purges every cache until a pass frees nothing, then lists the records that are left.
    void PurgeCachedObjects();

    Map<String, Ptr<ObjCacheInterface>, std::less<>> mCaches;

private:
    static ObjCacheMgr *spInstance;

    Ptr<CachedObjInterface> Resolve(const String &name, bool report);
};
