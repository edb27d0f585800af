/*
 * Byte-wise text helpers for paths, file names, case, trimming, replacement and wildcard matching.
 * Those that take a non-const String edit it in place and return the same object, so calls can be
 * nested; the path getters build a new String and leave their argument alone. Path splitting
 * shares one rule for finding the separator, and the case-insensitive comparisons share the ASCII
 * folding of ToLower.
 */
#include "core/String.h"

#include <cstring>

#include "Shared/WindowsCompat/WinStrings.h"

namespace {

// Case folding touches only bytes 0 to 127, as the C library's tolower/toupper do in the C locale.
inline char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// The last '\', or the last '/' when the text holds no '\'.
size_t LastSeparator(const String &text) {
    // A backslash wins even when a slash comes later: "a\b/c" splits into "a\" and "b/c".
    const size_t backslash = text.rfind('\\');
    return backslash != String::npos ? backslash : text.rfind('/');
}

String &ReplaceEach(String &text, const char *set, char with) {
    // strchr also finds the terminator of the set, so without the second test zero bytes inside
    // the text would be replaced too.
    for (char &c : text)
        if (std::strchr(set, c) && c != '\0')
            c = with;
    return text;
}

} // namespace

const String &String::EmptyString() {
    // Made on first use, so that it is ready for static initialisers of other files.
    static const String empty;
    return empty;
}

String::String(int value) {
    // The longest value, -2147483648, needs 11 characters and a terminator.
    char digits[16];
    assign(Windows::itoa(value, digits, 10));
}

bool String::HasPathSeparator(const String &text) { return text.find_first_of("\\/") != npos; }

String String::GetPath(const String &text) {
    const size_t at = LastSeparator(text);
    // The separator stays with the path, so GetPath and GetFileName joined give the text back:
    // "a/b.txt" is "a/" and "b.txt".
    return at == npos ? String() : String(text.substr(0, at + 1));
}

String String::GetFileName(const String &text) {
    const size_t at = LastSeparator(text);
    return at == npos ? text : String(text.substr(at + 1));
}

String String::GetExtension(const String &text) {
    const size_t dot = text.rfind('.');
    // Text without a dot comes back whole, not empty.
    return dot == npos ? text : String(text.substr(dot + 1));
}

// The extension is given without its dot: "a.txt" with "lua" becomes "a.lua". Null or empty leaves
// the dot at the end, "a.".
String &String::SetExtension(String &text, const char *extension) {
    const size_t dot = text.rfind('.');
    if (dot == npos)
        text.push_back('.');
    else
        text.erase(dot + 1);
    if (extension)
        text.append(extension);
    return text;
}

String &String::RemoveExtension(String &text) {
    const size_t dot = text.rfind('.');
    if (dot != npos)
        text.erase(dot);
    return text;
}

// Keeps the text up to the second dot: "a.b.c.d" becomes "a.b".
String &String::StripSecondExtension(String &text) {
    const size_t first = text.find('.');
    if (first != npos) {
        const size_t second = text.find('.', first + 1);
        if (second != npos)
            text.erase(second);
    }
    return text;
}

String &String::StripNodePrefix(String &text) {
    const size_t colon = text.rfind(':');
    if (colon != npos)
        text.erase(0, colon + 1);
    // Searched in what the colon step left: "a:b|c" is first "b|c", then "c".
    const size_t bar = text.rfind('|');
    if (bar != npos)
        text.erase(0, bar + 1);
    return text;
}

String &String::TrimWhitespace(String &text) {
    static constexpr char kWhitespace[] = " \t\r\n";
    const size_t last = text.find_last_not_of(kWhitespace, npos, 4);
    // Blank text ends here, so the search for the first character to keep below must succeed.
    if (last == npos) {
        text.clear();
        return text;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(kWhitespace, 0, 4));
    return text;
}

String &String::TrimTrailingNewlines(String &text) {
    const size_t last = text.find_last_not_of("\r\n");
    text.erase(last == npos ? 0 : last + 1);
    return text;
}

String &String::ToLower(String &text) {
    for (char &c : text)
        c = LowerByte(c);
    return text;
}

String &String::ToUpper(String &text) {
    for (char &c : text)
        c = UpperByte(c);
    return text;
}

bool String::IsEqualNoCase(const String &a, const String &b) {
    // Equal sizes also keep the index into b within range.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerByte(a[i]) != LowerByte(b[i]))
            return false;
    return true;
}

bool String::ContainsNoCase(const String &text, const String &part) {
    if (part.empty())
        return true;
    if (part.size() > text.size())
        return false;
    for (size_t start = 0; start + part.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < part.size() && LowerByte(text[start + i]) == LowerByte(part[i]))
            ++i;
        if (i == part.size())
            return true;
    }
    return false;
}

bool String::Contains(const String &text, const String &part) { return text.find(part) != npos; }

String &String::ForwardSlashesToBackslashes(String &text) { return ReplaceEach(text, "/", '\\'); }

String &String::EscapeBackslashes(String &text) {
    // Moves past both the inserted and the original backslash; a smaller step would find the same
    // one again and never finish.
    for (size_t at = text.find('\\'); at != npos; at = text.find('\\', at + 2))
        text.insert(at, 1, '\\');
    return text;
}

String &String::SpacesToUnderscores(String &text) { return ReplaceEach(text, " ", '_'); }

// Slashes and backslashes aren't in the set, so separators survive.
String &String::ReplaceInvalidFileNameChars(String &text) { return ReplaceEach(text, ":\"<> *?", '_'); }

String &String::RemoveChars(String &text, const String &set) {
    // Compacts in place: kept never passes the character being read, so nothing is overwritten
    // before it has been examined.
    size_t kept = 0;
    for (char c : text)
        if (set.find(c) == npos)
            text[kept++] = c;
    text.erase(kept);
    return text;
}

String &String::RemoveDelimitedSpans(String &text, const String &open, const String &close) {
    if (open.empty() || close.empty())
        return text;
    // Each pass searches from the start again and erases at least one character, so the loop ends.
    for (;;) {
        const size_t opening = text.find(open);
        const size_t closing = text.find(close);
        if (opening == npos || closing == npos || closing < opening)
            return text;
        text.erase(opening, closing - opening + 1);
    }
}

String &String::ReplaceAll(String &text, const String &pattern, const String &replacement) {
    if (pattern.empty() || pattern.size() > text.size())
        return text;
    // Resumes behind the inserted text, so a replacement that contains the pattern isn't expanded
    // again: "a" to "aa" turns "aba" into "aabaa".
    for (size_t at = text.find(pattern); at != npos; at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
    return text;
}

// Matches greedily and remembers only the latest star, where it resumes after a mismatch; earlier
// stars never need another try. For "*.lua" and "a.b.lua", the first dot matches but 'b' is not
// 'l', so the star grows until the second dot fits.
bool MatchesWildcard(const String &pattern, const String &name) {
    size_t p = 0, n = 0;
    size_t starPattern = String::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            // A star at the end covers whatever remains of the name.
            if (p == pattern.size())
                return true;
            starPattern = p;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == name[n] || (pattern[p] == '?' && name[n] != '.'))) {
            ++p;
            ++n;
        } else if (starPattern != String::npos) {
            // Lets the star take one more character and tries the pattern after it again.
            p = starPattern;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may cover nothing, can remain in a matching
    // pattern.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}
