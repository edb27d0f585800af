/*
 * Provides the string helpers on top of the C library, along with the scaling done by MulDiv. The
 * functions keep no state between calls and write only into buffers the caller owns. stricmp is
 * strnicmp without a length limit.
 */
#include "Shared/WindowsCompat/WinStrings.h"

#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Windows {

// The target must have room for the whole source and its terminator, and the two must not overlap.
LPSTR lstrcpy(LPSTR target, LPCSTR source) {
    return std::strcpy(target, source);
}

LPSTR lstrcat(LPSTR target, LPCSTR source) {
    return std::strcat(target, source);
}

INT lstrcmp(LPCSTR a, LPCSTR b) {
    return std::strcmp(a, b);
}

INT lstrlen(LPCSTR text) {
    return text ? static_cast<INT>(std::strlen(text)) : 0;
}

LPSTR lstrcpyn(LPSTR target, LPCSTR source, INT n) {
    if (!target || n <= 0)
        return target;
    INT i = 0;
    // A null source copies as empty text. With n = 4, "abcdef" becomes "abc" and the terminator
    // lands at index 3.
    for (; source && i < n - 1 && source[i]; ++i)
        target[i] = source[i];
    target[i] = '\0';
    return target;
}

INT wsprintf(LPSTR buffer, LPCSTR format, ...) {
    constexpr size_t kLimit = 1024;
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, kLimit, format, args);
    va_end(args);
    if (length < 0)
        return 0;
    // vsnprintf answers the length the uncut text would have: 1500 is reported as 1023, the
    // characters that fit beside the terminator.
    return length < static_cast<int>(kLimit) ? length : static_cast<INT>(kLimit - 1);
}

INT MulDiv(INT a, INT b, INT c) {
    if (c == 0)
        return -1;
    // A float holds 24 significant bits, so large inputs are rounded: 16777217 * 1 / 1 gives
    // 16777216.
    const float result = static_cast<float>(a) * static_cast<float>(b) / static_cast<float>(c);
    // Floats at this size are whole numbers: [-2^31, 2^31) is exactly what fits (NaN fails too).
    if (!(result >= -2147483648.0f && result < 2147483648.0f))
        return -1;
    return static_cast<INT>(result);
}

INT stricmp(const char *a, const char *b) {
    return strnicmp(a, b, SIZE_MAX);
}

INT strnicmp(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // The cast matters for bytes above 127: as a negative char they would be outside the range
        // tolower accepts.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both texts end here, since ca equals cb. A shorter text has already returned above, its
        // 0 being the smaller value.
        if (ca == 0)
            return 0;
    }
    return 0;
}

char *strupr(char *text) {
    for (char *c = text; c && *c; ++c)
        if (std::isalpha(static_cast<unsigned char>(*c)))
            *c = static_cast<char>(*c & ~0x20);
    return text;
}

char *strlwr(char *text) {
    for (char *c = text; c && *c; ++c)
        if (std::isalpha(static_cast<unsigned char>(*c)))
            *c = static_cast<char>(*c | 0x20);
    return text;
}

// Base 10 needs up to 12 bytes, for "-2147483648" and its terminator. In base 16, -1 gives
// "ffffffff".
char *itoa(INT value, char *buffer, INT base) {
    if (base == 10)
        std::sprintf(buffer, "%d", value);
    else if (base == 16)
        std::sprintf(buffer, "%x", static_cast<unsigned>(value));
    else
        throw std::logic_error("Unknown base value.");
    return buffer;
}

} // namespace Windows
