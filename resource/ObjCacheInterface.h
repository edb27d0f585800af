#pragma once
// The cache of one resource type: the cached-object records of that type, ordered by their exact,
// case-sensitive names. ObjCache_Typed is its one implementation; ObjCacheMgr ties each cache to
// the file extension of its type. Every cache is on the engine's global list of caches while it lives.
#include <cstdint>
#include <string_view>
#include <typeinfo>

#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"

class CachedObjInterface;
class MetaClassDescription;

class ObjCacheInterface : public ListNode<ObjCacheInterface> {
public:
    // Leaves the global list.
    virtual ~ObjCacheInterface();

    // Every live cache, in the order they were made.
    static const LinkedList<ObjCacheInterface> &GetCacheList() { return CacheList(); }

    virtual int32_t GetCount() const = 0;
    // One walk per cache at a time; adding or deleting records ends it (Next then gives null).
    virtual Ptr<CachedObjInterface> First() = 0;
    virtual Ptr<CachedObjInterface> Next() = 0;
    // A new record loads its object from the file of its name on first use.
    virtual Ptr<CachedObjInterface> GetOrCreate(std::string_view name) = 0;
    virtual Ptr<CachedObjInterface> AddObject(std::string_view name, void *object,
                                              MetaClassDescription *objectClass) = 0;
    virtual Ptr<CachedObjInterface> Find(std::string_view name) = 0;
    // A name given as text is a name, not an object.
    Ptr<CachedObjInterface> Find(const char *name) { return Find(std::string_view(name)); }
    // Loads every record still waiting to load that comes before the match.
    virtual Ptr<CachedObjInterface> Find(const void *object) = 0;
    // Deletes every record that nothing locks; answers how many went.
    virtual int32_t PurgeCachedObjects() = 0;
    virtual bool RemoveIfUnlocked(std::string_view name) = 0;
    // The record leaves the cache alive, with its object, and belongs to the caller.
    virtual void Detach(Ptr<CachedObjInterface> &record) = 0;
    // Deletes the record of the name whatever its locks.
    virtual void Remove(std::string_view name) = 0;
    // Destroys the record and the object it owns; the caller's pointer becomes null.
    virtual void Delete(Ptr<CachedObjInterface> &record) = 0;
    virtual MetaClassDescription *GetClassDescription() const = 0;
    virtual const std::type_info &GetTypeInfo() const = 0;
    virtual void GetObjectNames(Set<String> &names) const = 0;

protected:
    // Joins the global list at its end.
    ObjCacheInterface();
    ObjCacheInterface(const ObjCacheInterface &) = delete;
    ObjCacheInterface &operator=(const ObjCacheInterface &) = delete;

private:
    static LinkedList<ObjCacheInterface> &CacheList();
};
