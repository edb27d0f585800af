#pragma once
// The markup that line texts carry and the player never sees: director's comments in square
// brackets ("[pause]") and hidden ids in double angle brackets ("<<id:1234>>"), by which a text
// names the database record it came from. Stateless routines over String and C text.
#include <cstdint>

#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/String.h"

namespace LineText {

extern const String kCommentOpen;  // "["
extern const String kCommentClose; // "]"
extern const String kHiddenIdOpen;  // "<<"
extern const String kHiddenIdClose; // ">>"
extern const String kHiddenIdKey;   // "id"

// The positions of a span's first and last characters, both inclusive.
struct Span {
    int32_t mFirst;
    int32_t mLast;
};

} // namespace LineText

// Removes every bracketed comment (while the first "[" precedes the first "]") and trims the ends.
void StripDirectorsComments(String &text);
// The spans from each opening delimiter to the next closing one after it; spans do not nest and an
// unclosed span is not reported.
void FindDelimitedSpans(const char *text, DArray<LineText::Span> &spans, const char *open, const char *close);
// The texts between the delimiters of every span.
void ExtractDelimitedSpans(const String &text, DCArray<String> &parts, const String &open, const String &close);
// The text without its spans, delimiters included; unchanged when a delimiter is missing.
String StripDelimitedSpans(const String &text, const char *open, const char *close);
// Name and value around the first ':', both trimmed; true when neither side was empty.
bool SplitAtColon(const String &text, String &name, String &value);
String JoinKeyValue(const String &key, const String &value);
// The id of the one hidden id whose name is the key; -1 when there is none, when its number does not
// convert, or when there are two.
int32_t ParseHiddenId(const String &text, const String &key, const char *open, const char *close);
// The decimal number a text starts with, read as the C library's decimal conversion reads it (leading
// white space, a sign, digits up to the first other character); 0 when there are no digits, and
// false, with 0, when the number lies outside the 32-bit range.
bool ParseDecimalInt32(const char *text, int32_t &value);
