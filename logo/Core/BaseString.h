#pragma once
// The logo library's growable C string, used for every name and path. An empty string points at
// one shared, zero-filled buffer that is never written or freed; any other buffer is its own.
#include "logo/Core/BaseObject.h"

#include <cstdint>

namespace Tovik {

class String_ : public Entity {
public:
    String_();
    String_(const char *text);
    String_(const String_ &other);
    // The concatenation of a and b.
    String_(const String_ &a, const String_ &b);
    ~String_() override;

    String_ &operator=(const String_ &other);
    const char *CStr() const { return mBuf ? mBuf : ""; }
    uint32_t Length() const;
    uint32_t Capacity() const { return mCapacity; }

    // Room for a text of the length and its terminator; the buffer never shrinks. A failed
    // allocation leaves the string empty; false then.
    bool Reserve(uint32_t length);
    void Assign(const char *text);
    void Assign(const String_ &other);
    void Append(const char *text);
    // Replaces the text with the printf-style formatting, cut at 1022 characters.
    void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // Byte-wise order, as map keys.
    bool operator<(const String_ &other) const;
    friend bool operator<(const String_ &a, const char *b);
    friend bool operator<(const char *a, const String_ &b);

private:
    void MakeEmpty();

    char *mBuf;
    uint32_t mCapacity;
};

String_ operator+(const char *a, const String_ &b);
String_ operator+(const String_ &a, const char *b);

} // namespace Tovik
