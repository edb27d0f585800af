#pragma once
// Small parsing routines over 8-bit text held in a window of known length.
#include <cstdint>

struct TextSpan {
    const char *start;
    int32_t length;
};

// The index of the first table entry equal to the word, letter case ignored; the table ends with an
// empty entry. 0 when none matches.
int32_t FindKeywordIndex(const char *word, const char *const *table);
// A to Z, a to z, 0 to 9 and the underscore.
bool IsIdentifierChar(int32_t c);
// Whether the word at the position is not part of a longer identifier.
bool IsWholeWord(const char *position, const char *word, const TextSpan &span);
// The first whole-word occurrence of the word in the span (a zero byte ends the text).
bool FindWholeWord(const char *word, const TextSpan &span, const char **position = nullptr);
// The value written after the keyword (white space between them); its position goes to *position.
bool FindKeywordValue(const char *keyword, const char *value, const TextSpan &span, const char **position);
// The block after the first "{" from the position on, its closing brace included (or up to the
// span's end); returns the position of the "{". Raises osExcept when there is none.
const char *ExtractBraceBlock(const char *position, const TextSpan &span, TextSpan *block);
