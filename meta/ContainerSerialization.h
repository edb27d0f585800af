#pragma once
// What the container descriptions share: reading an element count that the rest of the stream
// can hold, and the walk of an element through its class's operation.
#include <cstdint>

#include "meta/MetaClassDescription.h"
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
void ObjectStateOfElement(void *pElement, const MetaClassDescription *pClass, Meta::ObjectState &state);

// The editor hook: the member's name, else the class's type name.
void AddToPanel(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                void *pArgs);

} // namespace ContainerSerialization
