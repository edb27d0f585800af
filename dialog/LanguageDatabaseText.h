#pragma once
// The tab-separated text form of a language database, for translators and spreadsheets: a header
// line and an empty line, then one line per record (it may span lines: texts keep their line
// ends), each cell in double quotes, each record closed by a tab and "e_N_D" in double quotes.
// Inside a cell a double quote is written as two apostrophes and an apostrophe as a double quote
// followed by an apostrophe, so that both come back as they were.
#include "core/String.h"

class LanguageDatabase;

class LanguageDatabaseText {
public:
    static constexpr const char *kHeader = "id\tprefix\ttext\tanimation\tvoice\tshared\tallowsharing\tflags\n\n";
    static constexpr const char *kEndMarker = "\t\"e_N_D\"";

    // Writes the file through a temporary one beside it; false when it cannot be written.
    static bool Export(LanguageDatabase &database, const String &fileName);
    // Replaces the database's records by the file's; false, keeping the records, when the file
    // cannot be opened.
    static bool Import(LanguageDatabase &database, const String &fileName);

    // A cell as the file holds it, and back.
    static String QuoteCell(const String &value);
    static String UnquoteCell(const String &cell);
};
