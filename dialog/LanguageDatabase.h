#pragma once
// A database of localized lines ("langdb"): records by id. Every database that exists is on one
// list, newest first, through which the "langres" cache finds a record by id; a newer database's
// record shadows an older one's of the same id.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Map.h"
#include "core/String.h"
#include "dialog/LanguageResource.h"
#include "resource/Handle.h"
#include "resource/ObjCache_Typed.h"

class LanguageDatabase : public ListNode<LanguageDatabase> {
public:
    // Joins the list of loaded databases at its head.
    LanguageDatabase();
    ~LanguageDatabase();
    LanguageDatabase(const LanguageDatabase &) = delete;
    LanguageDatabase &operator=(const LanguageDatabase &) = delete;

    LanguageResource *FindRecord(int32_t id);
    // The first record, in id order, whose animation or voice has that name, or whose id the text
    // gives (when not 0).
    LanguageResource *FindRecordByName(const String &name);
    // The records whose mhSelf someone other than the record itself holds.
    int32_t CountReferencedRecords();
    void Clear();

    // The tab-separated text form for translators: one quoted cell per field, each record closed
    // by an end marker so that texts may span lines.
    bool ExportText(const String &fileName);
    // Empties the database, then reads the text form; false when the file cannot be opened.
    bool ImportText(const String &fileName);

    static LinkedList<LanguageDatabase> &GetLoadedDatabases();

    static MetaClassDescription *InternalGetMetaClassDescription();

    Map<int32_t, LanguageResource> mLanguageResources;
};

// The game's database: the name the preference "Game Language Database" gives, "game.langdb" when
// it gives none (the preference is then set to it).
String GetGameLanguageDatabaseName();
Handle<LanguageDatabase> OpenGameLanguageDatabase();

// A database whose records are held from outside stays, whatever its own record's locks.
template <> int32_t ObjCache_Typed<LanguageDatabase>::PurgeCachedObjects();
