/*
 * Finds, extracts and removes delimited markup in line texts, and reads the id hidden in it.
 * FindDelimitedSpans does the scanning for both extraction and stripping; ParseHiddenId builds on
 * the extracted parts, splitting each at its colon and converting the number. Director's comments
 * take another route, through String's own span removal.
 */
#include "dialog/LineTextProcessing.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/ConsoleBase.h"

namespace LineText {

const String kCommentOpen("[");
const String kCommentClose("]");
const String kHiddenIdOpen("<<");
const String kHiddenIdClose(">>");
const String kHiddenIdKey("id");

} // namespace LineText

void StripDirectorsComments(String &text) {
    String::RemoveDelimitedSpans(text, LineText::kCommentOpen, LineText::kCommentClose);
    // Trimming comes last because a removed comment leaves its neighbouring space: "[pause] Hi"
    // becomes " Hi", then "Hi".
    String::TrimWhitespace(text);
}

void FindDelimitedSpans(const char *text, DArray<LineText::Span> &spans, const char *open, const char *close) {
    spans.mSize = 0;
    if (!text || !open || !close || !*open || !*close)
        return;
    const size_t length = std::strlen(text);
    const size_t openLength = std::strlen(open);
    const size_t closeLength = std::strlen(close);
    bool inside = false;
    size_t first = 0;
    size_t position = 0;
    while (position < length) {
        if (!inside) {
            if (std::strncmp(text + position, open, openLength) == 0) {
                inside = true;
                first = position;
                // Steps one character, not the opening's length, so a closing delimiter may
                // overlap it: with "**" for both, "***" is one span, 0 to 2.
                position = first + 1;
                continue;
            }
        } else if (std::strncmp(text + position, close, closeLength) == 0) {
            LineText::Span &span = spans.Append();
            span.mFirst = static_cast<int32_t>(first);
            span.mLast = static_cast<int32_t>(position + closeLength - 1);
            inside = false;
        }
        ++position;
    }
}

void ExtractDelimitedSpans(const String &text, DCArray<String> &parts, const String &open, const String &close) {
    while (parts.mSize > 0)
        parts.RemoveElement(parts.mSize - 1);
    DArray<LineText::Span> spans;
    FindDelimitedSpans(text.c_str(), spans, open.c_str(), close.c_str());
    const int32_t openLength = static_cast<int32_t>(open.size());
    const int32_t closeLength = static_cast<int32_t>(close.size());
    for (int32_t i = 0; i < spans.mSize; ++i) {
        const LineText::Span &span = spans.mpStorage[i];
        const int32_t start = span.mFirst + openLength;
        // For "Hi<<id:7>>" the span is 2 to 9, so start is 4 and count is 9 - 2 - 2 - 2 + 1 = 4,
        // giving "id:7".
        const int32_t count = span.mLast - span.mFirst - openLength - closeLength + 1;
        // A closing delimiter that overlaps the opening one ("<<>" read as "<<" and ">>") has no inside.
        parts.Push_Back(count > 0 ? String(text.substr(static_cast<size_t>(start), static_cast<size_t>(count)))
                                  : String());
    }
}

String StripDelimitedSpans(const String &text, const char *open, const char *close) {
    if (!open || !close)
        return text;
    DArray<LineText::Span> spans;
    FindDelimitedSpans(text.c_str(), spans, open, close);
    String result;
    int32_t from = 0;
    // Copies the gap before each span and resumes after it: "a[b]c" has the span 1 to 3, so "a"
    // and, from 4 on, "c" remain.
    for (int32_t i = 0; i < spans.mSize; ++i) {
        const LineText::Span &span = spans.mpStorage[i];
        result.append(text, static_cast<size_t>(from), static_cast<size_t>(span.mFirst - from));
        from = span.mLast + 1;
    }
    if (static_cast<size_t>(from) < text.size())
        result.append(text, static_cast<size_t>(from), String::npos);
    return result;
}

// The text must not be the same object as name or value, since both are cleared before it is read.
bool SplitAtColon(const String &text, String &name, String &value) {
    name.clear();
    value.clear();
    const size_t colon = text.find(':');
    if (text.empty() || colon == String::npos)
        return false;
    name = text.substr(0, colon);
    value = text.substr(colon + 1);
    // Judged before trimming, so " : " answers true with two empty strings. Later colons stay in
    // the value: "a:b:c" gives "a" and "b:c".
    const bool both = colon > 0 && colon + 1 < text.size();
    String::TrimWhitespace(name);
    String::TrimWhitespace(value);
    return both;
}

String JoinKeyValue(const String &key, const String &value) {
    return key + ":" + value;
}

bool ParseDecimalInt32(const char *text, int32_t &value) {
    value = 0;
    if (!text)
        return true;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would pass
    // for a failure here.
    errno = 0;
    const long long parsed = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

int32_t ParseHiddenId(const String &text, const String &key, const char *open, const char *close) {
    // An empty key would match parts without a colon, whose name comes out empty.
    if (!open || !close || key.empty())
        return -1;
    DCArray<String> parts;
    ExtractDelimitedSpans(text, parts, String(open), String(close));
    int32_t id = -1;
    bool found = false;
    for (int32_t i = 0; i < parts.mSize; ++i) {
        String name, value;
        SplitAtColon(parts.mpStorage[i], name, value);
        if (!String::IsEqualNoCase(name, key))
            continue;
        // A flag, not the id, marks the first hit, since "<<id:-1>>" yields -1 as well. A repeat
        // is refused even with the same number.
        if (found) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Error, line text \"" << text << "\" has more than one hidden ID\n";
            return -1;
        }
        String::TrimWhitespace(value);
        int32_t converted = 0;
        const bool inRange = ParseDecimalInt32(value.c_str(), converted);
        // A value without digits also converts to 0, so zero counts just when written exactly "0":
        // "abc" and "00" fail, while "12abc" gives 12.
        if (!inRange || (converted == 0 && value != "0")) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Error, cannot convert id from line text \"" << text << "\" to a valid integer\n";
            return -1;
        }
        id = converted;
        found = true;
    }
    return id;
}
