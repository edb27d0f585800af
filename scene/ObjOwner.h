#pragma once
// An owner of named, typed object-data records: an agent's components and runtime parts hang on its
// node as such records. Lookup is by type and exact name; the standard component of a type has the
// empty name. New records go to the tail, lookups walk from the head, and releasing pops from the
// tail, so the newest record's object is destroyed first.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Pool.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"

class ObjOwner {
public:
    // One record: its name, the class of its object and the object, which the record owns.
    class ObjData : public ListNode<ObjData> {
    public:
        DECLARE_POOL_OPERATORS();

        String mName;
        MetaClassDescription *mpClassDescription = nullptr;
        void *mpObject = nullptr;
    };

    ObjOwner() = default;
    virtual ~ObjOwner();
    ObjOwner(const ObjOwner &) = delete;
    ObjOwner &operator=(const ObjOwner &) = delete;

    // Appends a record of T under the name and returns the object; an existing record of that name
    // is not looked for.
    template <class T> T *AddObjData(T *object, const String &name) {
        AppendRecord(object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), name);
        return object;
    }
    // The same under the name "anon%08X" of a 32-bit value unique among the live anonymous records.
    template <class T> T *AddObjDataAnon(T *object) { return AddObjData(object, MakeAnonName()); }

    // The object of the first record of T with exactly that name. A first match without object ends
    // the search. Without a match, create makes a new T through its description (which may give
    // none) and appends it; otherwise null.
    template <class T> T *GetObjData(const String &name, bool create) {
        MetaClassDescription *description = MetaClassDescription_Typed<T>::GetMetaClassDescription();
        if (ObjData *record = FindRecord(description, name))
            if (record->mpObject || !create)
                return static_cast<T *>(record->mpObject);
        if (!create)
            return nullptr;
        T *object = static_cast<T *>(description->New());
        AppendRecord(object, description, name);
        return object;
    }

    // The first record whose class describes the same type as the given one and whose name is
    // exactly the name; null when none.
    ObjData *FindRecord(const MetaClassDescription *description, const String &name) const;
    // Releases every record, newest first.
    void DeleteAllObjData();

    const LinkedList<ObjData> &GetObjDataList() const { return mObjDataList; }
    // Changes whenever a record is added or removed. The values come from one counter for every
    // owner, so no two owners, and no owner before and after a change, share one: a user may keep
    // the objects it found here and look again only when the owner or its version differs.
    uint32_t GetObjDataVersion() const { return mObjDataVersion; }

    // "anon" and eight upper-case hex digits of a fresh 32-bit counter value.
    static String MakeAnonName();

protected:
    // Every change to the record list calls this.
    void NoteObjDataChanged() { mObjDataVersion = NextObjDataVersion(); }

    LinkedList<ObjData> mObjDataList;

private:
    static uint32_t NextObjDataVersion();
    void AppendRecord(void *object, MetaClassDescription *description, const String &name);

    uint32_t mObjDataVersion = NextObjDataVersion();
};
