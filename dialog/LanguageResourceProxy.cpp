/*
 * Keeps a dialog element's copy of one database line and compares it with the game language
 * database, which is opened again for each query. The getters refresh the copy before answering,
 * whereas the setters, the display text and the two comparisons work on the copy as it stands. An
 * edit can therefore be compared with the stored record until a getter reads it back.
 */
#include "dialog/LanguageResourceProxy.h"

#include "core/ConsoleBase.h"
#include "dialog/LanguageDatabase.h"
#include "meta/MetaHelpers.h"

namespace {

void ReportNoDatabase(const char *operation) {
    if (ConsoleBase *console = ConsoleFor())
        *console << "Error in " << operation << ", cannot open game language database\n";
}

} // namespace

LanguageResource *LanguageResourceProxy::GetRecord() const {
    Handle<LanguageDatabase> database = OpenGameLanguageDatabase();
    LanguageDatabase *loaded = database.GetObject();
    return loaded ? loaded->FindRecord(mLangID) : nullptr;
}

// With no database or no record of mLangID the old copy stays, so the getters then answer the last
// known or default values.
void LanguageResourceProxy::RefreshFromDB() {
    Handle<LanguageDatabase> database = OpenGameLanguageDatabase();
    LanguageDatabase *loaded = database.GetObject();
    if (!loaded) {
        ReportNoDatabase("LanguageResourceProxy::RefreshFromDB()");
        return;
    }
    if (const LanguageResource *record = loaded->FindRecord(mLangID)) {
        mPrefix = record->mPrefix;
        mText = record->mText;
        mbShared = record->mShared;
        mbAllowSharing = record->mAllowSharing;
    }
}

const String &LanguageResourceProxy::GetPrefix() {
    RefreshFromDB();
    return mPrefix;
}

const String &LanguageResourceProxy::GetText() {
    RefreshFromDB();
    return mText;
}

bool LanguageResourceProxy::GetShared() {
    RefreshFromDB();
    return mbShared;
}

bool LanguageResourceProxy::GetAllowSharing() {
    RefreshFromDB();
    return mbAllowSharing;
}

// Changes just the copy: the next call of a getter overwrites it when the record exists. " bob "
// becomes "BOB".
void LanguageResourceProxy::SetPrefix(const String &prefix) {
    mPrefix = prefix;
    String::TrimWhitespace(mPrefix);
    String::ToUpper(mPrefix);
}

void LanguageResourceProxy::SetText(const String &text) {
    mText = text;
    String::TrimWhitespace(mText);
}

String LanguageResourceProxy::GetDisplayText() const {
    String text("\"");
    text += mPrefix;
    if (!mPrefix.empty())
        text += ": ";
    text += mText;
    text += "\"";
    return text;
}

bool LanguageResourceProxy::IsModifiedSharedDBRec(String *prefix, String *text) const {
    Handle<LanguageDatabase> database = OpenGameLanguageDatabase();
    LanguageDatabase *loaded = database.GetObject();
    if (!loaded) {
        ReportNoDatabase("LanguageResourceProxy::IsModifiedSharedDBRec()");
        return false;
    }
    const LanguageResource *record = loaded->FindRecord(mLangID);
    if (!record || !record->mShared)
        return false;
    // Case is ignored for the prefix because SetPrefix upper-cases the copy while the record may
    // hold "Bob"; the text must match exactly.
    const bool samePrefix = String::IsEqualNoCase(record->mPrefix, mPrefix);
    if (samePrefix && record->mText == mText)
        return false;
    if (prefix)
        *prefix = record->mPrefix;
    if (text)
        *text = record->mText;
    return true;
}

bool LanguageResourceProxy::MatchesSharableDBRec(LanguageResource **match) const {
    Handle<LanguageDatabase> database = OpenGameLanguageDatabase();
    LanguageDatabase *loaded = database.GetObject();
    if (!loaded) {
        ReportNoDatabase("MatchesSharableDBRec()");
        return false;
    }
    // An own record that forbids sharing ends the search; having no own record does not.
    if (const LanguageResource *own = loaded->FindRecord(mLangID))
        if (!own->mAllowSharing)
            return false;
    // Iterates by reference because match receives the address of the element inside the database;
    // the first match in the container's order wins.
    for (auto &[id, record] : loaded->mLanguageResources) {
        if (record.mId == mLangID || !record.mAllowSharing)
            continue;
        if (String::IsEqualNoCase(record.mPrefix, mPrefix) && record.mText == mText) {
            if (match)
                *match = &record;
            return true;
        }
    }
    return false;
}

MetaClassDescription *LanguageResourceProxy::InternalGetMetaClassDescription() {
    // Just the id is registered; RefreshFromDB can fetch the prefix, text and flags again from it.
    return MetaHelpers::Register<LanguageResourceProxy>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<int32_t> id;
        MetaHelpers::AddMember(description, id, "mLangID",
                               MetaHelpers::MemberOffset<LanguageResourceProxy>(&LanguageResourceProxy::mLangID));
    });
}
