/*
 * Searches a window of text for whole words, for a value after a keyword and for a block in
 * braces, without copying or changing the text. In FindWholeWord, Find proposes raw matches and
 * IsWholeWord rejects those inside longer identifiers; FindKeywordValue repeats that search on a
 * shrinking rest of the window. Positions and blocks point into the caller's text, so they hold
 * only as long as it does.
 */
#include "logo/Core/DataParseUtils.h"

#include "logo/Core/ByteSwap.h"
#include "logo/Core/osExcept.h"

#include <cstring>

namespace {

// The searchable end of the span: its length, or the first zero byte.
const char *SpanEnd(const TextSpan &span) {
    const void *zero = std::memchr(span.start, 0, span.length > 0 ? static_cast<size_t>(span.length) : 0);
    return zero ? static_cast<const char *>(zero) : span.start + (span.length > 0 ? span.length : 0);
}

const char *Find(const char *from, const char *end, const char *word) {
    const size_t length = std::strlen(word);
    // An empty word would match without moving on, and the loop in FindWholeWord would not end.
    if (length == 0)
        return nullptr;
    for (const char *p = from; p + length <= end; ++p)
        if (std::memcmp(p, word, length) == 0)
            return p;
    return nullptr;
}

} // namespace

int32_t FindKeywordIndex(const char *word, const char *const *table) {
    // Either a null pointer or an empty string ends the table.
    for (int32_t i = 0; table[i] && table[i][0]; ++i) {
        const char *a = word, *b = table[i];
        while (*a && AsciiToLower(static_cast<unsigned char>(*a)) == AsciiToLower(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        // Both have to end together: "play" matches "Play" but not "Player".
        if (*a == 0 && *b == 0)
            return i;
    }
    return 0;
}

bool IsIdentifierChar(int32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsWholeWord(const char *position, const char *word, const TextSpan &span) {
    if (position > span.start && IsIdentifierChar(static_cast<unsigned char>(position[-1])))
        return false;
    const char *after = position + std::strlen(word);
    if (after < span.start + span.length && IsIdentifierChar(static_cast<unsigned char>(*after)))
        return false;
    return true;
}

bool FindWholeWord(const char *word, const TextSpan &span, const char **position) {
    const char *end = SpanEnd(span);
    // The search goes on behind a rejected match: for "key" in "keys key", the one at 0 fails
    // because of the "s" and the one at 5 is found.
    for (const char *p = Find(span.start, end, word); p; p = Find(p + std::strlen(word), end, word)) {
        if (IsWholeWord(p, word, span)) {
            if (position)
                *position = p;
            return true;
        }
    }
    return false;
}

bool FindKeywordValue(const char *keyword, const char *value, const TextSpan &span, const char **position) {
    const char *end = span.start + (span.length > 0 ? span.length : 0);
    const size_t valueLength = std::strlen(value);
    TextSpan rest = span;
    const char *found = nullptr;
    while (FindWholeWord(keyword, rest, &found)) {
        const char *p = found + std::strlen(keyword);
        while (p < end && (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' '))
            ++p;
        // Later keywords would leave even less room, so the search can stop here.
        if (static_cast<size_t>(end - p) < valueLength)
            return false;
        if (std::memcmp(p, value, valueLength) == 0 &&
            (p + valueLength >= end || !IsIdentifierChar(static_cast<unsigned char>(p[valueLength])))) {
            if (position)
                *position = p;
            return true;
        }
        // Start and length change together, so the end stays put. Looking for "arc" after "type"
        // in "type line type arc", the rest restarts at 5 and the value is found at 15.
        rest.length -= static_cast<int32_t>(p - rest.start);
        rest.start = p;
    }
    return false;
}

const char *ExtractBraceBlock(const char *position, const TextSpan &span, TextSpan *block) {
    const char *end = span.start + (span.length > 0 ? span.length : 0);
    const char *open = position;
    while (open < end && *open != '{')
        ++open;
    if (open >= end)
        throw Tovik::osExcept("no braces found, data error", 0, __FILE__, __LINE__);
    // The depth lets nested blocks pass: "x{a{b}c}" gives the block "a{b}c}" of length 6.
    const char *p = open + 1;
    int32_t depth = 1;
    while (p < end && depth > 0) {
        if (*p == '{')
            ++depth;
        else if (*p == '}')
            --depth;
        ++p;
    }
    if (block) {
        block->start = open + 1;
        block->length = static_cast<int32_t>(p - (open + 1));
    }
    return open;
}
