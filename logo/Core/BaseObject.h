#pragma once
// The root of the logo library's object model: a text description and a test by four-character
// type tag. Entity adds nothing; Int_ is the boxed integer that keys the library's containers.
#include <cstdint>

namespace Tovik {

class String_;

// Four characters read as one big-endian number.
constexpr uint32_t kTagBase = 0x62617365; // "base"
constexpr uint32_t kTagArray = 0x61727279; // "arry"

class BaseObject {
public:
    BaseObject() = default;
    BaseObject(const BaseObject &) = default;
    BaseObject &operator=(const BaseObject &) = default;
    virtual ~BaseObject() = default;

    // "BaseObject 0x<address>", kept alive by the kept-objects list; the caller does not free it.
    virtual String_ *Describe();
    // The object itself for a tag it answers, else null.
    virtual BaseObject *Cast(uint32_t tag);

    // "LABEL DESCRIPTION" on standard output, unless a print is already running.
    static void Print(BaseObject *object, const char *label);
};

class Entity : public BaseObject {
public:
    ~Entity() override = default;
};

class Int_ : public Entity {
public:
    Int_(int32_t value = 0) : mValue(value) {}
    int32_t GetValue() const { return mValue; }
    bool operator<(const Int_ &other) const { return mValue < other.mValue; }

private:
    int32_t mValue;
};

// Appends the object to the library-wide kept-objects list, which never frees what it holds.
void KeepObject(BaseObject *object);

} // namespace Tovik
