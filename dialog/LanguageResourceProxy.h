#pragma once
// What a dialog element keeps of a line of the game language database: the record's id and a copy
// of its prefix, text and sharing flags, refreshed from the database on every read.
#include <cstdint>

#include "core/String.h"

class LanguageResource;
class MetaClassDescription;

class LanguageResourceProxy {
public:
    LanguageResourceProxy() = default;

    // The game database's record of mLangID; null without one or without a database.
    LanguageResource *GetRecord() const;
    bool HasRecord() const { return GetRecord() != nullptr; }
    // Copies the record's prefix, text and flags into the cache when the record exists.
    void RefreshFromDB();

    const String &GetPrefix();
    const String &GetText();
    bool GetShared();
    bool GetAllowSharing();
    // Trimmed and upper-cased.
    void SetPrefix(const String &prefix);
    // Trimmed.
    void SetText(const String &text);
    // The cached prefix and text in double quotes, "PREFIX: text".
    String GetDisplayText() const;

    // Whether the shared record changed since the cache copied it; its prefix and text when it did.
    bool IsModifiedSharedDBRec(String *prefix = nullptr, String *text = nullptr) const;
    // Whether another record with these words may be reused instead; that record when given.
    bool MatchesSharableDBRec(LanguageResource **match = nullptr) const;

    static MetaClassDescription *InternalGetMetaClassDescription();

    String mPrefix;
    String mText;
    bool mbShared = false;
    bool mbAllowSharing = false;
    int32_t mLangID = -1;
};
