#pragma once
// What the container descriptions share: reading an element count that the rest of the stream
// can hold, and the walk of an element through its class's operation.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "Shared/Elements/ByteOrder.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaObjectState.h"
#include "meta/MetaStream.h"

namespace ContainerSerialization {

// The least number of bytes one element of the class takes in a stream: 0 for a class that is
// never written (pointers, flag 1) or that carries no data, else 1.
int32_t MinimumStoredSize(const MetaClassDescription *pClass);

// Writes the count, or reads it and checks it against the rest of the stream; 0 when a read count
// is 0, negative or more than the stream can hold (the stream then fails).
int32_t SerializeCount(MetaStream &stream, int32_t count, int32_t minBytesEach);

void SerializeElement(void *pElement, const MetaClassDescription *pClass, MetaStream &stream);

// The function an element of the class is serialized by: its own record's, else the default.
inline MetaOperationFunction SerializerOf(const MetaClassDescription *pClass) {
    const MetaOperationDescription *record = pClass->mMetaOperations[MetaOp_Serialize];
    return record && record->mpOpFn ? record->mpOpFn : &Meta::MetaOperation_Serialize;
}

// Whether elements of the class are numbers of type T written by the built-in serializer: a run
// of them is then stored as their values back to back and can move as one piece.
template <class T> bool IsPlainNumberClass(const MetaClassDescription *pClass) {
    if constexpr (kHasIntrinsicNumberSerializer<T>)
        return SerializerOf(pClass) == IntrinsicNumberSerializer<T>();
    else
        return false;
}

// Writes or reads count numbers as as many single serializations would. Reading answers how many
// of them those would have touched: all, or up to and including the one the stream failed in.
template <class T> int32_t SerializeNumbers(MetaStream &stream, T *values, int32_t count) {
    const int64_t total = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T));
    if (ByteOrder::kHostIsBigEndian || total > INT32_MAX) {
        for (int32_t i = 0; i < count; ++i) {
            stream.serialize_number(values[i]);
            if (stream.mMode != MetaStream::eMode_Write && stream.HasFailed())
                return i + 1;
        }
        return count;
    }
    if (count <= 0)
        return 0;
    const int32_t done = stream.serialize_bytes(values, static_cast<int32_t>(total));
    if (done == total || stream.mMode == MetaStream::eMode_Write)
        return count;
    return std::min(count, done / static_cast<int32_t>(sizeof(T)) + 1);
}

// SerializeNumbers for the element types that can be plain numbers; nothing for any other.
template <class T> int32_t SerializeNumberRun(MetaStream &stream, T *values, int32_t count) {
    if constexpr (kHasIntrinsicNumberSerializer<T>) {
        return SerializeNumbers(stream, values, count);
    } else {
        // Never reached: IsPlainNumberClass answers false for every other type.
        (void)stream;
        (void)values;
        return count;
    }
}

void ObjectStateOfElement(void *pElement, const MetaClassDescription *pClass, Meta::ObjectState &state);

// The editor hook: the member's name, else the class's type name.
void AddToPanel(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                void *pArgs);

} // namespace ContainerSerialization
