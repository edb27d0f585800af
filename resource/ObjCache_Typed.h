#pragma once
// The object cache of resource type T: creates a record when a name is first asked for, takes in
// objects other code builds, and deletes unlocked records together with the objects they own.
#include <string_view>
#include <typeinfo>

#include "meta/MetaClassDescription_Typed.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInfo.h"
#include "resource/Handle.h"
#include "resource/ObjCacheInterface.h"

template <class T> class ObjCache_Typed : public ObjCacheInterface {
public:
    using Record = CachedObjInfo<T>;
    using RecordSet = Set<Record *, typename Record::Compare>;

    ObjCache_Typed() : mTypeInfo(&typeid(T)) {
        MetaClassDescription_Typed<T>::GetMetaClassDescription();
        MetaClassDescription_Typed<Handle<T>>::GetMetaClassDescription();
    }

    // Records still locked stay alive with their objects, cut loose from the cache.
    ~ObjCache_Typed() override {
        PurgeCachedObjects();
        for (Record *record : mCachedObjects)
            record->mpCacheInterface = nullptr;
        mCachedObjects.clear();
    }

    int32_t GetCount() const override { return static_cast<int32_t>(mCachedObjects.size()); }

    Ptr<CachedObjInterface> First() override {
        mCursor = mCachedObjects.begin();
        mbWalking = mCursor != mCachedObjects.end();
        return mbWalking ? *mCursor : nullptr;
    }

    Ptr<CachedObjInterface> Next() override {
        if (!mbWalking)
            return nullptr;
        ++mCursor;
        mbWalking = mCursor != mCachedObjects.end();
        return mbWalking ? *mCursor : nullptr;
    }

    Ptr<CachedObjInterface> GetOrCreate(std::string_view name) override {
        if (Record *record = FindRecord(name))
            return record;
        Ptr<CachedObjInterface> record =
            AddObject(name, nullptr, MetaClassDescription_Typed<T>::GetMetaClassDescription());
        record->mFlags |= CachedObjInterface::eLoadOnDemand;
        return record;
    }

    Ptr<CachedObjInterface> AddObject(std::string_view name, void *object,
                                      MetaClassDescription *objectClass) override {
        MetaClassDescription *ownClass = MetaClassDescription_Typed<T>::GetMetaClassDescription();
        T *converted = static_cast<T *>(object);
        if (object && objectClass && objectClass != ownClass) {
            converted = static_cast<T *>(objectClass->CastToBase(object, ownClass));
            if (!converted)
                return nullptr; // no T inside the object
        }
        Record *record = FindRecord(name);
        if (record) {
            record->mFlags &= ~(CachedObjInterface::eLoadOnDemand | CachedObjInterface::eLoadFailed);
            // The object the record owned goes first, while the record holds none.
            T *previous = static_cast<T *>(record->mpObject);
            if (previous && previous != converted && (record->mFlags & CachedObjInterface::eOwned)) {
                record->mpObject = nullptr;
                delete previous;
            }
            record->SetHandleObjectPointer(converted);
        } else {
            record = new Record(converted, this, name, CachedObjInterface::eOwned);
            mCachedObjects.insert(record);
            mbWalking = false;
        }
        if (object)
            PerformMetaOperation(object, objectClass ? objectClass : ownClass, nullptr, MetaOp_AddToCache,
                                 nullptr, static_cast<CachedObjInterface *>(record));
        return record;
    }

    using ObjCacheInterface::Find;
    Ptr<CachedObjInterface> Find(std::string_view name) override { return FindRecord(name); }

    Ptr<CachedObjInterface> Find(const void *object) override {
        for (auto it = mCachedObjects.begin(); it != mCachedObjects.end(); ++it)
            if ((*it)->GetHandleObjectPointer() == object)
                return *it;
        return nullptr;
    }

    // Unlocked records go one after another; a deletion can unlock records met before it (the
    // object's handles are released), so sweeps repeat until one deletes nothing.
    int32_t PurgeCachedObjects() override {
        int32_t count = 0;
        for (bool deleted = true; deleted;) {
            deleted = false;
            auto it = mCachedObjects.begin();
            while (it != mCachedObjects.end()) {
                if ((*it)->mHandleLockCount != 0) {
                    ++it;
                    continue;
                }
                const String name = (*it)->mObjectName;
                Ptr<CachedObjInterface> record = *it;
                Delete(record);
                ++count;
                deleted = true;
                it = mCachedObjects.upper_bound(std::string_view(name));
            }
        }
        return count;
    }

    bool RemoveIfUnlocked(std::string_view name) override {
        Ptr<CachedObjInterface> record = FindRecord(name);
        if (!record || record->mHandleLockCount != 0)
            return false;
        Delete(record);
        return true;
    }

    void Detach(Ptr<CachedObjInterface> &record) override {
        if (!record)
            return;
        EraseEntry(record);
        record->mpCacheInterface = nullptr;
    }

    void Remove(std::string_view name) override {
        Ptr<CachedObjInterface> record = FindRecord(name);
        if (record)
            Delete(record);
    }

    void Delete(Ptr<CachedObjInterface> &record) override {
        if (!record)
            return;
        // Taken as it is, never loaded: a record marked for reload, or whose reload failed, may
        // still hold its former object.
        void *object = record->mpObject;
        record->SetHandleObjectPointer(nullptr);
        EraseEntry(record);
        if ((record->mFlags & CachedObjInterface::eOwned) && object)
            delete static_cast<T *>(object);
        CachedObjInterface *doomed = record;
        record = nullptr;
        delete doomed;
    }

    MetaClassDescription *GetClassDescription() const override {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    const std::type_info &GetTypeInfo() const override { return *mTypeInfo; }

    void GetObjectNames(Set<String> &names) const override {
        for (const Record *record : mCachedObjects)
            names.insert(record->mObjectName);
    }

    const std::type_info *mTypeInfo;
    RecordSet mCachedObjects;

private:
    Record *FindRecord(std::string_view name) const {
        const auto it = mCachedObjects.find(name);
        return it == mCachedObjects.end() ? nullptr : *it;
    }

    // Takes out the entry of the record's name when it is this very record.
    void EraseEntry(CachedObjInterface *record) {
        const auto it = mCachedObjects.find(std::string_view(record->mObjectName));
        if (it != mCachedObjects.end() && *it == record) {
            mCachedObjects.erase(it);
            mbWalking = false;
        }
    }

    typename RecordSet::iterator mCursor;
    bool mbWalking = false;
};
