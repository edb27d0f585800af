#pragma once
// The engine's one text type: the standard string of char over the engine allocator, with the
// engine's text utilities. Its own equality and ordering are byte-wise and case-sensitive.
#include <string>

#include "core/StdAllocator.h"

using StringBase = std::basic_string<char, std::char_traits<char>, StdAllocator<char>>;

class String : public StringBase {
public:
    using StringBase::StringBase;
    using StringBase::operator=;

    String() noexcept = default;
    String(const String &) = default;
    String(String &&) noexcept = default;
    String &operator=(const String &) = default;
    String &operator=(String &&) noexcept = default;

    // A null pointer gives the empty String.
    String(const char *text) : StringBase(text ? text : "") {}
    String(const StringBase &text) : StringBase(text) {}
    String(StringBase &&text) noexcept : StringBase(std::move(text)) {}
    // The value's decimal text, as "%d" prints it.
    explicit String(int value);

    // g++ 12 warns falsely of an overlapping or oversized copy where a short literal is assigned
    // in place (the library's aliasing branch, which a literal never takes).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    String &operator=(const char *text) {
        StringBase::operator=(text ? text : "");
        return *this;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // The engine's shared empty String, for answers by reference that have no text.
    static const String &EmptyString();

    static bool HasPathSeparator(const String &text);
    static String GetPath(const String &text);
    static String GetFileName(const String &text);
    static String GetExtension(const String &text);
    static String &SetExtension(String &text, const char *extension);
    static String &RemoveExtension(String &text);
    static String &StripSecondExtension(String &text);
    static String &StripNodePrefix(String &text);
    static String &TrimWhitespace(String &text);
    static String &TrimTrailingNewlines(String &text);
    static String &ToLower(String &text);
    static String &ToUpper(String &text);
    static bool IsEqualNoCase(const String &a, const String &b);
    static bool ContainsNoCase(const String &text, const String &part);
    static bool Contains(const String &text, const String &part);
    static String &ForwardSlashesToBackslashes(String &text);
    static String &EscapeBackslashes(String &text);
    static String &SpacesToUnderscores(String &text);
    static String &ReplaceInvalidFileNameChars(String &text);
    static String &RemoveChars(String &text, const String &set);
    static String &RemoveDelimitedSpans(String &text, const String &open, const String &close);
    static String &ReplaceAll(String &text, const String &pattern, const String &replacement);
};

// '*' covers any run (dots included), '?' any one character but '.'; byte-wise, case-sensitive.
bool MatchesWildcard(const String &pattern, const String &name);
