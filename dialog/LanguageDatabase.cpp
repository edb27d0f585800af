/*
 * Keeps localized lines in a map by id and puts each database on a shared list for as long as it
 * exists. Records are found by id or by the name of their animation or voice. The cache purge
 * counts the records held from outside to decide which databases may go. The game's own database
 * is opened by a name read from the preferences.
 */
#include "dialog/LanguageDatabase.h"

#include <cstdlib>

#include "animation/Animation.h"
#include "dialog/LanguageDatabaseText.h"
#include "dialog/LineTextProcessing.h"
#include "dialog/VoiceData.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(LanguageDatabase, "langdb");

namespace {

const char kGameDatabaseKey[] = "Game Language Database";
const char kDefaultGameDatabase[] = "game.langdb";

} // namespace

LinkedList<LanguageDatabase> &LanguageDatabase::GetLoadedDatabases() {
    static LinkedList<LanguageDatabase> databases;
    return databases;
}

LanguageDatabase::LanguageDatabase() {
    GetLoadedDatabases().AddHead(this);
}

LanguageDatabase::~LanguageDatabase() {
    // Leaves the list before the records go, so a lookup through the list cannot reach a database
    // that is being emptied.
    GetLoadedDatabases().Remove(this);
    Clear();
}

LanguageResource *LanguageDatabase::FindRecord(int32_t id) {
    const auto it = mLanguageResources.find(id);
    return it == mLanguageResources.end() ? nullptr : &it->second;
}

// One pass tests names and number together, so a matching resource name on a lower id wins over a
// later record whose id matches. The text "12" also fits the record with id 12; text that does not
// parse leaves the id at 0, which switches the number test off.
LanguageResource *LanguageDatabase::FindRecordByName(const String &name) {
    // A number beyond the 32-bit range names no record.
    int32_t id = 0;
    if (!ParseDecimalInt32(name.c_str(), id))
        id = 0;
    for (auto &[key, record] : mLanguageResources) {
        if (record.mhAnimation.GetObjectName() == name || record.mhVoiceData.GetObjectName() == name)
            return &record;
        if (id != 0 && record.mId == id)
            return &record;
    }
    return nullptr;
}

int32_t LanguageDatabase::CountReferencedRecords() {
    int32_t count = 0;
    for (auto &[key, record] : mLanguageResources) {
        // The record's own lock and this temporary one make two.
        const Handle<LanguageResource> probe = record.mhSelf;
        // A count of 3 means one handle elsewhere, so the record is counted; exactly 2 means that
        // nobody else holds it.
        if (const CachedObjInterface *self = probe.GetHandleObjectInfo())
            if (self->mHandleLockCount > 2)
                ++count;
    }
    return count;
}

// Each record's destructor detaches its cache record, so handles held elsewhere find no object
// afterwards.
void LanguageDatabase::Clear() {
    mLanguageResources.clear();
}

bool LanguageDatabase::ExportText(const String &fileName) {
    return LanguageDatabaseText::Export(*this, fileName);
}

bool LanguageDatabase::ImportText(const String &fileName) {
    return LanguageDatabaseText::Import(*this, fileName);
}

MetaClassDescription *LanguageDatabase::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<LanguageDatabase>([](MetaClassDescription &description) {
        description.mpExt = "langdb";
        description.mpDescription = "Language Database";
        static MetaHelpers::MemberStorage<Map<int32_t, LanguageResource>> records;
        MetaHelpers::AddMember(description, records, "mLanguageResources",
                               MetaHelpers::MemberOffset<LanguageDatabase>(&LanguageDatabase::mLanguageResources));
    });
}

// Without a preference set the default is returned and stored nowhere. A key that exists but
// yields no String is overwritten with the default.
String GetGameLanguageDatabaseName() {
    Handle<PropertySet> prefs(String("prefs.prop"));
    PropertySet *set = prefs.GetObject();
    if (!set)
        return String(kDefaultGameDatabase);
    if (set->ExistKey(kGameDatabaseKey, true)) {
        String name;
        if (set->GetKeyValue(kGameDatabaseKey, name, true))
            return name;
    }
    set->SetKeyValue(kGameDatabaseKey, String(kDefaultGameDatabase));
    return String(kDefaultGameDatabase);
}

Handle<LanguageDatabase> OpenGameLanguageDatabase() {
    return Handle<LanguageDatabase>(GetGameLanguageDatabaseName());
}

template <> int32_t ObjCache_Typed<LanguageDatabase>::PurgeCachedObjects() {
    int32_t count = 0;
    // Delete changes the container and so ends the use of the iterator; the scan starts over after
    // each one. With three idle databases it runs four times, the last finding nothing, and 3 is
    // returned.
    for (bool deleted = true; deleted;) {
        deleted = false;
        for (auto it = mCachedObjects.begin(); it != mCachedObjects.end(); ++it) {
            // A database nobody loaded has no records to be held; one still held by a handle stays.
            auto *database = static_cast<LanguageDatabase *>((*it)->mpObject);
            if ((*it)->mHandleLockCount != 0 || (database && database->CountReferencedRecords() != 0))
                continue;
            Ptr<CachedObjInterface> record = *it;
            Delete(record);
            ++count;
            deleted = true;
            break;
        }
    }
    return count;
}
