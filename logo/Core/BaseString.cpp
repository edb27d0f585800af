/*
 * Keeps zero-terminated text either in one shared empty buffer, with capacity 0, or in a heap
 * block that the object frees itself. Text is written only after Reserve has made the buffer
 * writable and large enough. When Reserve returns false after a failed allocation, the old text is
 * gone too and nothing may be copied. The length is not stored but counted afresh on each call.
 */
#include "logo/Core/BaseString.h"

#include "logo/Core/Assertion.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tovik {

namespace {

// The shared buffer of every empty string; never written, never freed.
char gEmptyBuffer[4] = {0, 0, 0, 0};

} // namespace

String_::String_() : mBuf(gEmptyBuffer), mCapacity(0) {}

String_::String_(const char *text) : String_() {
    Assign(text);
}

String_::String_(const String_ &other) : Entity(other), mBuf(gEmptyBuffer), mCapacity(0) {
    Assign(other);
}

// With "ab" and "cde" it reserves 5, giving a capacity of 6, then copies 2 bytes and 4 more, the
// last being the terminator of b.
String_::String_(const String_ &a, const String_ &b) : String_() {
    const uint32_t lengthA = a.Length();
    const uint32_t lengthB = b.Length();
    if (!Reserve(lengthA + lengthB))
        return;
    std::memcpy(mBuf, a.CStr(), lengthA);
    std::memcpy(mBuf + lengthA, b.CStr(), lengthB + 1);
}

String_::~String_() {
    if (mBuf != gEmptyBuffer)
        std::free(mBuf);
}

void String_::MakeEmpty() {
    if (mBuf != gEmptyBuffer)
        std::free(mBuf);
    mBuf = gEmptyBuffer;
    mCapacity = 0;
}

uint32_t String_::Length() const {
    return static_cast<uint32_t>(std::strlen(CStr()));
}

bool String_::Reserve(uint32_t length) {
    // The capacity counts the terminator. Even length 0 needs one byte, so a string on the shared
    // buffer gets a block of its own here before it is written.
    if (mCapacity < length + 1) {
        char *old = mBuf == gEmptyBuffer ? nullptr : mBuf;
        char *grown = static_cast<char *>(std::realloc(old, length + 1));
        if (!grown) {
            // The old buffer stays with realloc's caller: free it and fall back to empty.
            mBuf = old;
            MakeEmpty();
            return false;
        }
        // A fresh block holds undefined bytes, so it is terminated at once to be a valid empty
        // text.
        if (!old)
            grown[0] = 0;
        mBuf = grown;
        mCapacity = length + 1;
        return true;
    }
    if (mBuf == nullptr) {
        ReportAssertion("mBuf != NULL", "BaseString", 56);
        return false;
    }
    return mCapacity > 0;
}

void String_::Assign(const char *text) {
    if (!text)
        text = "";
    if (text == mBuf)
        return;
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    if (length == 0 && mCapacity == 0)
        return; // already the empty text
    if (!Reserve(length))
        return;
    // The text may be a tail of this string's own buffer. It then fits the present capacity, so
    // Reserve moves nothing, and memmove copes with the overlap.
    std::memmove(mBuf, text, length + 1);
}

void String_::Assign(const String_ &other) {
    if (&other != this)
        Assign(other.CStr());
}

String_ &String_::operator=(const String_ &other) {
    if (&other != this)
        Assign(other.CStr());
    return *this;
}

void String_::Append(const char *text) {
    if (!text || !*text)
        return;
    const uint32_t length = Length();
    const uint32_t added = static_cast<uint32_t>(std::strlen(text));
    // The text may lie in this string's own buffer, which the growth can move.
    String_ copy(text);
    if (!Reserve(length + added))
        return;
    std::memcpy(mBuf + length, copy.CStr(), added + 1);
}

void String_::Format(const char *format, ...) {
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    // Formatting goes to a local buffer first, so an argument may point into this string's own
    // text.
    std::vsnprintf(buffer, 1023, format, arguments);
    va_end(arguments);
    buffer[1023] = 0;
    Assign(buffer);
}

bool String_::operator<(const String_ &other) const {
    return std::strcmp(CStr(), other.CStr()) < 0;
}

bool operator<(const String_ &a, const char *b) {
    return std::strcmp(a.CStr(), b) < 0;
}

bool operator<(const char *a, const String_ &b) {
    return std::strcmp(a, b.CStr()) < 0;
}

String_ operator+(const char *a, const String_ &b) {
    return String_(String_(a), b);
}

String_ operator+(const String_ &a, const char *b) {
    return String_(a, String_(b));
}

} // namespace Tovik
