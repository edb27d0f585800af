/*
 * Routes requests for named objects to the cache registered for the name's extension, and runs the
 * purge across all caches. Retrieval strips the folder part first and may create a record, while
 * finding, adding and removing pass the name on whole. Both paths go through FindCache, so caches
 * have to be added before names of their type are asked for. The map may hold null caches, which
 * lookups and loops treat as absent.
 */
#include "resource/ObjCacheMgr.h"

#include "core/ConsoleBase.h"
#include "resource/CachedObjInterface.h"

ObjCacheMgr *ObjCacheMgr::spInstance = nullptr;

namespace {

// The text after the last '\', else after the last '/', else all of it.
std::string_view FileNamePart(std::string_view name) {
    // A backslash wins wherever it stands: "a\b/c.prop" gives "b/c.prop", since '/' is tried only
    // when there is no '\'.
    size_t slash = name.rfind('\\');
    if (slash == std::string_view::npos)
        slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The text after the last '.'; the whole text when there is none.
std::string_view ExtensionPart(std::string_view name) {
    // Only the last dot counts: "a.b.prop" gives "prop", and "a." gives an empty extension.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

} // namespace

ObjCacheMgr::ObjCacheMgr() {
    spInstance = this;
}

ObjCacheMgr::~ObjCacheMgr() {
    // A manager made later has taken the global pointer over, and destroying this one must not
    // clear it.
    if (spInstance == this)
        spInstance = nullptr;
    mCaches.clear();
}

ConsoleBase *ObjCacheMgr::Console(int32_t severity) {
    return ConsoleFor("Cache", severity);
}

void ObjCacheMgr::AddCache(ObjCacheInterface *cache, const String &extension) {
    mCaches[extension] = cache;
}

Ptr<ObjCacheInterface> ObjCacheMgr::FindCache(std::string_view extension) {
    const auto it = mCaches.find(extension);
    if (it != mCaches.end() && it->second)
        return it->second;
    if (ConsoleBase *console = Console(ConsoleBase::kError))
        *console << "No cache for objects with extention \"" << extension << "\".\n";
    return nullptr;
}

// `report` governs only the line written here; FindCache writes its own in either case, so a
// reported name with no cache gives two lines.
Ptr<CachedObjInterface> ObjCacheMgr::Resolve(const String &name, bool report) {
    const std::string_view fileName = FileNamePart(name);
    Ptr<ObjCacheInterface> cache = FindCache(ExtensionPart(fileName));
    Ptr<CachedObjInterface> record = cache ? cache->GetOrCreate(fileName) : nullptr;
    if (record)
        record->NoteRequester();
    if (!record && report)
        if (ConsoleBase *console = Console(ConsoleBase::kError))
            *console << "Unable to retrieve object \"" << fileName << "\"\n";
    return record;
}

Ptr<CachedObjInterface> ObjCacheMgr::RetrieveObject(const String &name) {
    // An empty name would otherwise be looked up as an empty extension and logged as an error.
    if (name.empty())
        return nullptr;
    return Resolve(name, true);
}

Ptr<CachedObjInterface> ObjCacheMgr::RetrieveObjectQuiet(const String &name) {
    return Resolve(name, false);
}

Ptr<CachedObjInterface> ObjCacheMgr::FindCachedObject(const String &name) {
    Ptr<ObjCacheInterface> cache = FindCache(ExtensionPart(name));
    // The explicit string_view selects the lookup by name among the Find overloads.
    return cache ? cache->Find(std::string_view(name)) : nullptr;
}

Ptr<CachedObjInterface> ObjCacheMgr::AddCachedObject(const String &name, void *object,
                                                     MetaClassDescription *objectClass) {
    Ptr<ObjCacheInterface> cache = FindCache(ExtensionPart(name));
    return cache ? cache->AddObject(name, object, objectClass) : nullptr;
}

void ObjCacheMgr::RemoveCachedObject(const String &name) {
    if (Ptr<ObjCacheInterface> cache = FindCache(ExtensionPart(name)))
        cache->Remove(name);
}

bool ObjCacheMgr::RemoveUnlockedObject(const String &name) {
    // Stops at the first cache that deletes a record, so the same name in a later cache stays.
    for (auto &[extension, cache] : mCaches)
        if (cache && cache->RemoveIfUnlocked(name))
            return true;
    return false;
}

void ObjCacheMgr::DetachCachedObject(Ptr<CachedObjInterface> &record) {
    // A record already detached has no cache and is left as it is.
    if (record && record->mpCacheInterface)
        record->mpCacheInterface->Detach(record);
}

void ObjCacheMgr::GetCachedObjectNames(Set<String> &names) {
    for (auto &[extension, cache] : mCaches)
        if (cache)
            cache->GetObjectNames(names);
}

void ObjCacheMgr::PurgeCachedObjects() {
    if (mCaches.empty())
        return;
    // Each cache repeats its own sweep, but deleting an object can release handles on records in a
    // cache already passed, so all are asked again. If the passes free 5, 2 and 0, the third ends
    // the loop; starting at 1 only lets the first pass run.
    for (int32_t freed = 1; freed > 0;) {
        freed = 0;
        for (auto &[extension, cache] : mCaches)
            if (cache)
                freed += cache->PurgeCachedObjects();
    }

    bool banner = false;
    for (auto &[extension, cache] : mCaches) {
        // Objects still held at shutdown are expected (handles in globals); a debug matter.
        ConsoleBase *out = cache && cache->GetCount() > 0 ? DebugConsoleFor(nullptr) : nullptr;
        if (!out)
            continue;
        ConsoleBase &console = *out;
        // The heading appears once, before the first cache with records left, and not at all when
        // none has any.
        if (!banner) {
            console << "\n\nWARNING: SOME OBJECTS UNABLE TO BE PURGED FROM CACHE\n"
                    << "-----------------------------------------\n\n";
            banner = true;
        }
        console << "Objects left in cache \"" << extension << "\" after purge\n";
        // The loop must not add or delete records in this cache, as that ends the walk early.
        for (Ptr<CachedObjInterface> record = cache->First(); record; record = cache->Next())
            console << record->mObjectName << " (" << record->mHandleLockCount << ")\n";
        console << "\n\n";
    }
}
