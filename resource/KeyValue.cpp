/*
 * Stores one value of a class known only at run time, built and destroyed through its class
 * description. Between calls mpData and mpDataDescription are both set or both null, and Set
 * reuses the block while the class stays the same.
 */
#include "resource/KeyValue.h"

#include <cstring>

#include "core/GameMemoryManager.h"
#include "meta/MetaClassDescription.h"

KeyValue &KeyValue::operator=(const KeyValue &other) {
    if (this != &other)
        Set(other.mpData, other.mpDataDescription);
    return *this;
}

void KeyValue::Set(const void *source, MetaClassDescription *valueClass) {
    if (!valueClass)
        return;
    // Going on would destroy the source before it is copied.
    if (source && source == mpData && valueClass == mpDataDescription)
        return; // the value is already itself
    if (mpData && valueClass != mpDataDescription)
        Clear();
    if (mpData) {
        mpDataDescription->Destroy(mpData);
    } else {
        mpDataDescription = valueClass;
        // A class of size 0 still gets 1 byte, so a non-null mpData keeps meaning that a value is
        // held.
        const size_t size = valueClass->mClassSize ? valueClass->mClassSize : 1;
        mpData = GameMemoryManager::Alloc(size);
        if (!mpData)
            GameMemoryManager::OutOfMemory(size);
    }
    // A class that constructs nothing leaves zeroes rather than stale bytes.
    std::memset(mpData, 0, mpDataDescription->mClassSize);
    if (source)
        mpDataDescription->CopyConstruct(mpData, source);
    else
        mpDataDescription->Construct(mpData);
}

void KeyValue::Clear() {
    if (mpData) {
        mpDataDescription->Destroy(mpData);
        GameMemoryManager::Free(mpData);
    }
    mpData = nullptr;
    mpDataDescription = nullptr;
}
