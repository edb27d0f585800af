/*
 * Runs a scanf-style format against input that a callback delivers one character at a time, here
 * the bytes of an SStream. ScanFormattedInput walks the format; for a number, a reader gathers the
 * fitting characters into a local text, which the C library's strto functions convert, while
 * strings go straight to the caller's buffer. Input wraps the callback and counts what is
 * consumed. The readers look one character ahead and give back what they did not take, so the next
 * directive starts exactly there.
 */
#include "logo/Core/StreamScan.h"

#include "logo/Core/SStream.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace Tovik {

int32_t StreamScanCallback(void *statePointer, int32_t character, int32_t action) {
    StreamScanState *state = static_cast<StreamScanState *>(statePointer);
    switch (action) {
    case kScanGet: {
        unsigned char byte = 0;
        uint32_t count = 0;
        state->stream->Read(&byte, 1, &count);
        if (count != 1) {
            state->ended = 1;
            byte = 0;
        }
        // Bytes 0x80 to 0xFF are characters like any other, never the end of input.
        return byte;
    }
    case kScanGiveBack:
        // Giving back is a step of one byte backwards, so the stream must be able to seek. The
        // character itself is not needed, as the stream still holds it.
        state->stream->Seek(-1, false);
        state->ended = 0;
        return character;
    case kScanEnded:
        return state->ended ? 1 : 0;
    default:
        return 0;
    }
}

namespace {

constexpr int32_t kEnd = -1;

// Joins the source's separate "get" and "ended" calls into one result and keeps the number of
// characters consumed.
class Input {
public:
    Input(ScanSource source, void *state) : mSource(source), mState(state) {}

    // The next character 0..255, or kEnd.
    int32_t Get() {
        const int32_t c = mSource(mState, 0, kScanGet);
        // The source returns 0 at the end, which could also be a real zero byte; this second
        // question tells the two apart.
        if (mSource(mState, 0, kScanEnded))
            return kEnd;
        ++mConsumed;
        return c;
    }
    void GiveBack(int32_t c) {
        // Nothing was read at the end of input, so there is nothing to step back over. Callers can
        // therefore pass on whatever Get returned.
        if (c == kEnd)
            return;
        mSource(mState, c, kScanGiveBack);
        --mConsumed;
    }
    // Skips white space; the first other character stays unread. False at the end of input.
    bool SkipSpace() {
        for (;;) {
            const int32_t c = Get();
            if (c == kEnd)
                return false;
            if (!IsSpace(c)) {
                GiveBack(c);
                return true;
            }
        }
    }
    int64_t Consumed() const { return mConsumed; }

    // The range from "\t" to "\r" also covers the line feed, vertical tab and form feed. The test
    // does not depend on the locale.
    static bool IsSpace(int32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

private:
    ScanSource mSource;
    void *mState;
    int64_t mConsumed = 0;
};

// The length letters of a conversion. "L" and "q" share kLongDouble, which means long long for
// integers and long double for floating-point numbers.
enum class Size { kDefault, kChar, kShort, kLong, kLongLong, kLongDouble, kMax, kSize, kPtrDiff };

bool IsDigitOf(int32_t c, int base) {
    // The base limits the decimal digits too: "%o" on "178" takes 17 and leaves the 8.
    if (c >= '0' && c <= '9')
        return c - '0' < base;
    if (base == 16)
        return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
}

// Reads the text of an integer of the base (0: by its prefix) into text, within the width. False
// when no digit was read.
bool ReadIntegerText(Input &in, int base, int64_t width, char *text, size_t capacity) {
    size_t length = 0;
    auto take = [&](int32_t c) {
        // A character that no longer fits is still consumed and counted against the width, but not
        // stored. One place stays free for the null.
        if (length + 1 < capacity)
            text[length++] = static_cast<char>(c);
        --width;
    };
    int32_t c = in.Get();
    if (width > 0 && (c == '+' || c == '-')) {
        take(c);
        c = in.Get();
    }
    bool digits = false;
    // A leading 0 is a digit by itself, so "0" alone matches. With base 0 it also decides the
    // base: an "x" after it makes the number hexadecimal, anything else octal.
    if (width > 0 && c == '0' && (base == 0 || base == 16)) {
        take(c);
        digits = true;
        c = in.Get();
        if (width > 0 && (c == 'x' || c == 'X')) {
            take(c);
            base = 16;
            c = in.Get();
        } else if (base == 0) {
            base = 8;
        }
    } else if (base == 0) {
        base = 10;
    }
    while (width > 0 && IsDigitOf(c, base)) {
        take(c);
        digits = true;
        c = in.Get();
    }
    // c is the one character read beyond the text, also when the width ran out: "%3d" on "12345"
    // takes 123 and gives the 4 back.
    in.GiveBack(c);
    text[length] = 0;
    return digits;
}

// Takes a sign, digits with at most one point, and an exponent. A digit must stand on at least one
// side of the point: ".5" and "5." match, "." does not.
bool ReadFloatText(Input &in, int64_t width, char *text, size_t capacity) {
    size_t length = 0;
    auto take = [&](int32_t c) {
        if (length + 1 < capacity)
            text[length++] = static_cast<char>(c);
        --width;
    };
    int32_t c = in.Get();
    if (width > 0 && (c == '+' || c == '-')) {
        take(c);
        c = in.Get();
    }
    bool digits = false;
    while (width > 0 && c >= '0' && c <= '9') {
        take(c);
        digits = true;
        c = in.Get();
    }
    if (width > 0 && c == '.') {
        take(c);
        c = in.Get();
        while (width > 0 && c >= '0' && c <= '9') {
            take(c);
            digits = true;
            c = in.Get();
        }
    }
    if (digits && width > 0 && (c == 'e' || c == 'E')) {
        // The length before the "e", to which the text is cut back when no exponent digits follow.
        const size_t mantissa = length;
        take(c);
        c = in.Get();
        if (width > 0 && (c == '+' || c == '-')) {
            take(c);
            c = in.Get();
        }
        bool exponent = false;
        while (width > 0 && c >= '0' && c <= '9') {
            take(c);
            exponent = true;
            c = in.Get();
        }
        if (!exponent) {
            // "100ergs": as the C library does, the number is 100 and the "e" stays read.
            length = mantissa;
        }
    }
    in.GiveBack(c);
    text[length] = 0;
    if (!digits)
        return false;
    // A text such as "100e" is a prefix of a number but none itself: a matching failure.
    char *end = nullptr;
    std::strtod(text, &end);
    return end && *end == 0;
}

// The list comes by reference so that va_arg advances the caller's copy. The size must match the
// pointer the caller passed, as it sets how many bytes are written; the value is narrowed to it,
// so 300 with "hh" stores 44. Signedness matters in the default case alone.
void StoreInteger(va_list &arguments, Size size, bool isSigned, unsigned long long value) {
    switch (size) {
    case Size::kChar:
        *va_arg(arguments, char *) = static_cast<char>(value);
        break;
    case Size::kShort:
        *va_arg(arguments, short *) = static_cast<short>(value);
        break;
    case Size::kLong:
        *va_arg(arguments, long *) = static_cast<long>(value);
        break;
    case Size::kLongLong:
    case Size::kLongDouble:
        *va_arg(arguments, long long *) = static_cast<long long>(value);
        break;
    case Size::kMax:
        *va_arg(arguments, intmax_t *) = static_cast<intmax_t>(value);
        break;
    case Size::kSize:
        *va_arg(arguments, size_t *) = static_cast<size_t>(value);
        break;
    case Size::kPtrDiff:
        *va_arg(arguments, ptrdiff_t *) = static_cast<ptrdiff_t>(value);
        break;
    default:
        if (isSigned)
            *va_arg(arguments, int *) = static_cast<int>(value);
        else
            *va_arg(arguments, unsigned *) = static_cast<unsigned>(value);
        break;
    }
}

// The scan set starting after "[": the characters it takes, the position after its "]".
const int32_t *ParseScanSet(const int32_t *f, bool set[256]) {
    bool negate = false;
    if (*f == '^') {
        negate = true;
        ++f;
    }
    bool members[256] = {};
    bool first = true;
    // A "]" in first place, also after "^", is a member and not the end: "[]a]" takes "]" and "a".
    while (*f && (first || *f != ']')) {
        const int32_t low = *f & 0xFF;
        // A "-" forms a range when a character other than "]" follows. In "[a-]" it is a plain
        // member, and a reversed range such as "z-a" adds nothing.
        if (f[1] == '-' && f[2] && f[2] != ']') {
            const int32_t high = f[2] & 0xFF;
            for (int32_t c = low; c <= high; ++c)
                members[c] = true;
            f += 3;
        } else {
            members[low] = true;
            ++f;
        }
        first = false;
    }
    for (int c = 0; c < 256; ++c)
        set[c] = members[c] != negate;
    // Without a closing "]" the position stays on the terminator, which ends the main loop after
    // this conversion.
    return *f == ']' ? f + 1 : f;
}

} // namespace

int32_t ScanFormattedInput(const int32_t *f, va_list argumentList, ScanSource source, void *state) {
    va_list arguments;
    // A va_list parameter becomes a pointer where the type is an array, and could not be bound to
    // StoreInteger's reference; the local copy can.
    va_copy(arguments, argumentList);
    // The copy ends however the scan ends (a stream may raise).
    struct CopyEnd {
        va_list &list;
        ~CopyEnd() { va_end(list); }
    } copyEnd{arguments};
    Input in(source, state);
    int32_t assigned = 0;
    bool inputFailure = false;

    while (*f) {
        if (Input::IsSpace(*f)) {
            while (Input::IsSpace(*f))
                ++f;
            // White space in the format matches any amount, none included, so the end of input is
            // no failure here.
            in.SkipSpace();
            continue;
        }
        if (*f != '%') {
            const int32_t c = in.Get();
            if (c == kEnd) {
                inputFailure = true;
                break;
            }
            // The mask undoes the sign extension of the format: the byte 0xE9, held as -23,
            // compares as 233.
            if (c != (*f & 0xFF)) {
                in.GiveBack(c);
                break;
            }
            ++f;
            continue;
        }
        ++f;
        bool suppress = false;
        if (*f == '*') {
            suppress = true;
            ++f;
        }
        int64_t width = 0;
        while (*f >= '0' && *f <= '9') {
            // The test before multiplying stops the growth, so a long run of digits cannot
            // overflow the 64-bit width. 0 stands for no width.
            if (width < INT32_MAX)
                width = width * 10 + (*f - '0');
            ++f;
        }
        Size size = Size::kDefault;
        if (*f == 'h') {
            // For "hh" the first step is made here and the second by the ++f below; "ll" works the
            // same way.
            size = f[1] == 'h' ? (++f, Size::kChar) : Size::kShort;
            ++f;
        } else if (*f == 'l') {
            size = f[1] == 'l' ? (++f, Size::kLongLong) : Size::kLong;
            ++f;
        } else if (*f == 'L' || *f == 'q') {
            size = Size::kLongDouble;
            ++f;
        } else if (*f == 'j') {
            size = Size::kMax;
            ++f;
        } else if (*f == 'z') {
            size = Size::kSize;
            ++f;
        } else if (*f == 't') {
            size = Size::kPtrDiff;
            ++f;
        }
        const int32_t conversion = *f;
        if (!conversion)
            break;
        ++f;

        // A break inside the switch leaves the conversion, not the loop. inputFailure (the input
        // ran out) and matched (a character did not fit) carry the outcome to the check behind the
        // switch.
        bool matched = true;
        switch (conversion) {
        case '%': {
            if (!in.SkipSpace()) {
                inputFailure = true;
                break;
            }
            const int32_t c = in.Get();
            if (c != '%') {
                in.GiveBack(c);
                matched = false;
            }
            break;
        }
        case 'n':
            // Reads nothing and does not count as an assigned item. Characters given back are
            // already subtracted.
            if (!suppress)
                StoreInteger(arguments, size, true, static_cast<unsigned long long>(in.Consumed()));
            break;
        case 'c': {
            // Unlike the numbers and "s", this conversion skips no white space, and it writes no
            // terminator.
            if (width == 0)
                width = 1;
            char *out = suppress ? nullptr : va_arg(arguments, char *);
            int64_t read = 0;
            for (; read < width; ++read) {
                const int32_t c = in.Get();
                if (c == kEnd)
                    break;
                if (out)
                    out[read] = static_cast<char>(c);
            }
            if (read == 0) {
                inputFailure = true;
                break;
            }
            // Characters up to the end of input count, as the C library counts them.
            if (!suppress)
                ++assigned;
            if (read < width)
                inputFailure = true;
            break;
        }
        case 's':
        case '[': {
            bool set[256];
            // f already stands behind the "[". White space is not skipped for a set, since the set
            // may contain it.
            if (conversion == '[') {
                f = ParseScanSet(f, set);
            } else {
                for (int c = 0; c < 256; ++c)
                    set[c] = !Input::IsSpace(c);
                if (!in.SkipSpace()) {
                    inputFailure = true;
                    break;
                }
            }
            if (width == 0)
                width = INT64_MAX;
            char *out = suppress ? nullptr : va_arg(arguments, char *);
            int64_t read = 0;
            int32_t c = kEnd;
            while (read < width) {
                c = in.Get();
                if (c == kEnd || !set[c])
                    break;
                if (out)
                    out[read] = static_cast<char>(c);
                ++read;
            }
            // Below the width, c is the character that stopped the loop and goes back. At the full
            // width c was stored and must stay consumed.
            if (read < width)
                in.GiveBack(c);
            if (read == 0) {
                if (c == kEnd)
                    inputFailure = true;
                else
                    matched = false;
                break;
            }
            if (out) {
                // The null comes on top of the width, so "%5s" needs room for 6 characters.
                out[read] = 0;
                ++assigned;
            }
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            if (!in.SkipSpace()) {
                inputFailure = true;
                break;
            }
            const int base = conversion == 'i' ? 0 : conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
            char text[128];
            if (!ReadIntegerText(in, base, width ? width : INT64_MAX, text, sizeof text)) {
                matched = false;
                break;
            }
            if (!suppress) {
                errno = 0;
                unsigned long long value;
                // With "i" the base is still 0 and strtoll finds the prefix again: "0x1F" gives
                // 31, "017" gives 15. strtoull accepts a minus sign and wraps, so "%u" on "-1"
                // stores 4294967295.
                if (conversion == 'd' || conversion == 'i')
                    value = static_cast<unsigned long long>(std::strtoll(text, nullptr, base));
                else
                    value = std::strtoull(text, nullptr, base);
                StoreInteger(arguments, size, conversion == 'd' || conversion == 'i', value);
                ++assigned;
            }
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            if (!in.SkipSpace()) {
                inputFailure = true;
                break;
            }
            char text[128];
            if (!ReadFloatText(in, width ? width : INT64_MAX, text, sizeof text)) {
                matched = false;
                break;
            }
            if (!suppress) {
                // As in scanf, a plain "f" writes a float and a double needs "lf"; the size letter
                // must agree with the pointer passed.
                if (size == Size::kLong)
                    *va_arg(arguments, double *) = std::strtod(text, nullptr);
                else if (size == Size::kLongDouble)
                    *va_arg(arguments, long double *) = std::strtold(text, nullptr);
                else
                    *va_arg(arguments, float *) = std::strtof(text, nullptr);
                ++assigned;
            }
            break;
        }
        default:
            matched = false; // a conversion this engine does not know ends the scan
            break;
        }
        if (inputFailure || !matched)
            break;
    }
    // "%d" gives -1 on empty input but 0 on "abc", where a character was there and did not fit.
    // Once an item is assigned, the count is returned even if the input then ends.
    if (inputFailure && assigned == 0)
        return -1;
    return assigned;
}

} // namespace Tovik
