#include "dialog/LanguageDatabaseText.h"

#include <cstdio>
#include <cstdlib>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/GameFolderRead.h"
#include "animation/Animation.h"
#include "dialog/LanguageDatabase.h"
#include "dialog/LineTextProcessing.h"
#include "dialog/VoiceData.h"

namespace {

// The resource name of a handle whose object loads, else empty.
template <class T> String LoadedName(const Handle<T> &handle) {
    return handle.GetObject() ? handle.GetObjectName() : String();
}

// The whole file; false when it cannot be read.
bool ReadAll(FILE *file, String &contents) {
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        contents.append(block, got);
    return !std::ferror(file);
}

// The next line with its line end, from the position on; false at the end.
bool NextLine(const String &contents, size_t &position, String &line) {
    if (position >= contents.size())
        return false;
    const size_t end = contents.find('\n', position);
    const size_t next = end == String::npos ? contents.size() : end + 1;
    line.assign(contents, position, next - position);
    position = next;
    return true;
}

// The cell's decimal value; 0 when it lies outside the 32-bit range.
int32_t DecimalValue(const String &text) {
    int32_t value = 0;
    return ParseDecimalInt32(text.c_str(), value) ? value : 0;
}

// Cells 1 to 7 of a record, applied when present and long enough to count.
void ApplyCells(LanguageResource &record, const DCArray<String> &cells) {
    for (int32_t i = 1; i < cells.mSize && i <= 7; ++i) {
        const String &raw = cells.mpStorage[i];
        if (raw.size() <= 2)
            continue;
        const String value = LanguageDatabaseText::UnquoteCell(raw);
        switch (i) {
        case 1:
            record.mPrefix = value;
            break;
        case 2:
            record.mText = value;
            break;
        case 3: {
            Handle<Animation> animation(value);
            if (animation.GetObject())
                record.mhAnimation = animation;
            break;
        }
        case 4: {
            Handle<VoiceData> voice(value);
            if (voice.GetObject())
                record.mhVoiceData = voice;
            break;
        }
        case 5:
            record.mShared = DecimalValue(value) != 0;
            break;
        case 6:
            record.mAllowSharing = DecimalValue(value) != 0;
            break;
        case 7:
            record.mFlags = DecimalValue(value);
            break;
        }
    }
}

void ImportRecord(LanguageDatabase &database, const String &text) {
    String trimmed = text;
    String::TrimWhitespace(trimmed);
    if (trimmed.empty())
        return;
    DCArray<String> cells;
    size_t from = 0;
    for (;;) {
        const size_t tab = text.find('\t', from);
        cells.Push_Back(String(text.substr(from, tab == String::npos ? String::npos : tab - from)));
        if (tab == String::npos)
            break;
        from = tab + 1;
    }
    const String &idCell = cells.mpStorage[0];
    if (idCell.size() <= 2)
        return;
    const String idText = LanguageDatabaseText::UnquoteCell(idCell);
    if (idText.empty())
        return;
    // An id beyond the 32-bit range is no id: the record is ignored.
    int32_t id = 0;
    if (!ParseDecimalInt32(idText.c_str(), id))
        return;
    LanguageResource &record = database.mLanguageResources[id];
    record.SetId(id);
    ApplyCells(record, cells);
}

} // namespace

String LanguageDatabaseText::QuoteCell(const String &value) {
    String body;
    body.reserve(value.size() + 2);
    for (char c : value) {
        if (c == '"')
            body += "''";
        else if (c == '\'')
            body += "\"'";
        else if (c != '\t')
            body += c;
    }
    // Trimming must not split an escape: only whitespace is taken, and no escape holds any.
    String::TrimWhitespace(body);
    return "\"" + body + "\"";
}

String LanguageDatabaseText::UnquoteCell(const String &cell) {
    String body = cell;
    if (body.size() >= 2 && body.front() == '"' && body.back() == '"')
        body = body.substr(1, body.size() - 2);
    String value;
    value.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        const char next = i + 1 < body.size() ? body[i + 1] : '\0';
        if (c == '"' && next == '\'') {
            value += '\'';
            ++i;
        } else if (c == '\'' && next == '\'') {
            value += '"';
            ++i;
        } else if (c != '"') {
            value += c;
        }
    }
    String::TrimWhitespace(value);
    String::ReplaceAll(value, String("\r\n"), String("\r"));
    return value;
}

bool LanguageDatabaseText::Export(LanguageDatabase &database, const String &fileName) {
    std::string text(kHeader);
    for (auto &[key, record] : database.mLanguageResources) {
        const String cells[8] = {QuoteCell(String(record.mId)),
                                 QuoteCell(record.mPrefix),
                                 QuoteCell(record.mText),
                                 QuoteCell(LoadedName(record.mhAnimation)),
                                 QuoteCell(LoadedName(record.mhVoiceData)),
                                 QuoteCell(String(record.mShared ? "1" : "0")),
                                 QuoteCell(String(record.mAllowSharing ? "1" : "0")),
                                 QuoteCell(String(record.mFlags))};
        for (size_t i = 0; i < 8; ++i) {
            if (i > 0)
                text += '\t';
            text.append(cells[i].begin(), cells[i].end());
        }
        text += kEndMarker;
        text += '\n';
    }
    // Through a temporary beside the file that follows no link, confined beneath the working folder.
    String target = fileName;
    FixPathSeparatorsIn(target);
    return ConfinedOpen::ReplaceFile(target.c_str(), text.data(), text.size());
}

bool LanguageDatabaseText::Import(LanguageDatabase &database, const String &fileName) {
    // A text file that game data or a script names: read confined beneath the game's folder it
    // lies in, never through a link that leads out.
    FILE *file = ConfinedOpen::Stream(GameFolderRead::Open(fileName.c_str()), "r");
    if (!file)
        return false;
    String contents;
    const bool read = ReadAll(file, contents);
    std::fclose(file);
    if (!read)
        return false;
    database.Clear();
    size_t position = 0;
    String line;
    // The column line and the empty line.
    NextLine(contents, position, line);
    NextLine(contents, position, line);
    String record;
    while (NextLine(contents, position, line)) {
        const size_t marker = line.find(kEndMarker);
        if (marker == String::npos) {
            record += line;
            continue;
        }
        record.append(line, 0, marker);
        ImportRecord(database, record);
        record.clear();
    }
    // A last record without its end marker.
    ImportRecord(database, record);
    return true;
}
