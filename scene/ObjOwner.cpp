/*
 * Keeps an owner's typed, named records and destroys their objects through their class
 * descriptions. Each change to the list stamps the owner with a fresh value from one shared
 * counter.
 */
#include "scene/ObjOwner.h"

#include <cstdio>

namespace {

// The records of every owner; the block is laid out while static objects are made.
Pool<ObjOwner::ObjData> sObjDataPool(10240);

uint32_t sAnonCounter = 0;
uint32_t sObjDataVersions = 0;

} // namespace

DEFINE_POOL_OPERATORS(ObjOwner::ObjData, sObjDataPool)

ObjOwner::~ObjOwner() { DeleteAllObjData(); }

ObjOwner::ObjData *ObjOwner::FindRecord(const MetaClassDescription *description, const String &name) const {
    for (ObjData *record = mObjDataList.mpHead; record; record = record->mpNext) {
        const MetaClassDescription *recordClass = record->mpClassDescription;
        // The pointer test is the quick path; comparing the type information also accepts a
        // different description of the same type. Records without a class are passed over.
        if (!recordClass || (recordClass != description && *recordClass->mpTypeInfo != *description->mpTypeInfo))
            continue;
        if (record->mName == name)
            return record;
    }
    return nullptr;
}

void ObjOwner::DeleteAllObjData() {
    while (mObjDataList.mCount > 0) {
        ObjData *record = mObjDataList.mpTail;
        // Unlinked before its object is destroyed, so a destructor that searches this owner does
        // not find the dying object. The count is read again on each pass, so records added
        // meanwhile are released too.
        mObjDataList.Remove(record);
        NoteObjDataChanged();
        if (MetaClassDescription *description = record->mpClassDescription) {
            void *object = record->mpObject;
            record->mpClassDescription = nullptr;
            record->mpObject = nullptr;
            description->Delete(object);
        }
        delete record;
    }
}

String ObjOwner::MakeAnonName() {
    char text[16];
    // Takes thirteen bytes with the terminator; the first name is "anon00000001".
    std::snprintf(text, sizeof text, "anon%08X", static_cast<unsigned>(++sAnonCounter));
    return String(text);
}

// A second record of the same type and name stays hidden behind the first, since FindRecord walks
// from the head.
void ObjOwner::AppendRecord(void *object, MetaClassDescription *description, const String &name) {
    ObjData *record = new ObjData;
    record->mName = name;
    record->mpClassDescription = description;
    record->mpObject = object;
    mObjDataList.AddTail(record);
    NoteObjDataChanged();
}

uint32_t ObjOwner::NextObjDataVersion() { return ++sObjDataVersions; }
