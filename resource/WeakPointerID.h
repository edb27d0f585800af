#pragma once
// The weak id an object of a weak-pointer type carries as its first base: the slot generation in
// the high 16 bits, the slot index in the low 16 bits; 0 when the object got no slot.
#include <cstdint>

class WeakPointerID {
public:
    uint32_t GetWeakPointerID() const { return mWeakPointerID; }

protected:
    uint32_t mWeakPointerID = 0;
};
