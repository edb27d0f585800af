#pragma once
// The record of one resource object: its name (which is also the name of its file), the cache it
// belongs to, the object once there is one, its state flags and the locks held on it by handles
// and scripts. The first access to a record whose object is missing reads the file of its name as
// a meta stream into a fresh object; a reload rebuilds the object in place, so its address holds.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Ptr.h"
#include "core/String.h"

class MetaClassDescription;
class MetaMemberDescription;
class ObjCacheInterface;

class CachedObjInterface {
public:
    enum : int32_t {
        eOwned = 2,        // the cache destroys the object with the record
        eLoadOnDemand = 4, // the object is read from the file at the next load
        eLoadFailed = 8,   // the last load failed
    };

    CachedObjInterface(Ptr<ObjCacheInterface> cache, std::string_view name, int32_t flags);
    // Releases the name only: the object is its cache's or its creator's affair.
    virtual ~CachedObjInterface();
    CachedObjInterface(const CachedObjInterface &) = delete;
    CachedObjInterface &operator=(const CachedObjInterface &) = delete;

    // The class of the record's resource type.
    virtual MetaClassDescription *GetClassDescription() const = 0;
    // The object, loading it first when it is due; null when there is none.
    virtual void *GetObject() = 0;
    // The class of the object; null when there is no object.
    virtual MetaClassDescription *GetObjectClassDescription() = 0;
    // Reads the object from the file of the record's name when a load is due; false when the file
    // cannot be opened or its data are damaged (then flag 8 is set).
    virtual bool Load();
    // Writes the object back to the file that holds the resource.
    virtual bool QuickSave();

    // The one way to the object: loads it when it is missing and a load is due.
    void *GetHandleObjectPointer();
    // Stores the object and, for a record of a cache, tells the object its record (AddToCache).
    void SetHandleObjectPointer(void *object);
    // A fresh object for loading: the present one rebuilt in place, else a new one.
    void *ConstructObject();
    void SetObjectName(const String &name) { mObjectName = name; }
    // The object stays until the next load.
    void MarkForReload();
    // Re-reads the file into the object now; a loaded object is kept when the file cannot be read.
    bool Revert();
    // Remembers the current requester (when there is one) as who first asked for the resource.
    void NoteRequester();

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_ScriptLock(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ScriptUnlock(void *pObj, const MetaClassDescription *pClass,
                                           const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ToString(void *pObj, const MetaClassDescription *pClass,
                                       const MetaMemberDescription *pMember, void *pArgs);

    Ptr<ObjCacheInterface> mpCacheInterface; // null for a record of no cache
    String mObjectName;
    void *mpObject = nullptr;
    int32_t mFlags = 0;
    int32_t mHandleLockCount = 0;
    // Whether the last load found no file of the name, and the count of file changes then: once
    // the program wrote files since, the next access looks again.
    bool mbFileMissing = false;
    uint32_t mFilesChangedWhenMissing = 0;
    // Who first asked for the resource by name (empty: nobody; its absence is no matter), and
    // whether its absence has been told.
    std::string mRequestedBy;
    bool mbMissingTold = false;

private:
    // The warning for a file found nowhere, when someone needs the resource.
    void TellMissing();
};
