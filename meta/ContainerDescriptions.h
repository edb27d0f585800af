/*
 * Gives each container template a partial specialisation of MetaClassRegistration whose
 * InternalGetMetaClassDescription fills in a description through the shared Describe. The work is
 * done later by the static operations installed there, which get the container as pObj and a
 * MetaStream or Meta::ObjectState as pArgs. Serialize handles both directions: the stream's mode
 * selects writing or reading, and the count, where one is stored, passes through SerializeCount
 * either way. Element classes are looked up inside the operations, so registering a container does
 * not itself ask for its element's description.
 */
#pragma once
// The descriptions of the engine's containers, one family per container template: every
// instantiation describes itself alike, up to its element types. Serialization writes an int32
// count and then the elements (a Map each key, then its value), each through its own class's
// operation with no block of the container's own; an SArray writes its N elements alone; a
// LinkedList is never written. Reading appends (arrays, lists) or merges (maps, sets).
#include <cstdint>
#include <utility>

#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/List.h"
#include "core/Map.h"
#include "core/SArray.h"
#include "core/Set.h"
#include "meta/ContainerSerialization.h"
#include "meta/MetaHelpers.h"

namespace ContainerDescriptions {

// The operations call this when they run, not at registration, which keeps a container's
// registration independent of the order in which its element classes are registered.
template <class T> MetaClassDescription *Of() {
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// The cast is unchecked: it holds because the functions using it are installed under
// MetaOp_Serialize, whose argument is the stream. StateOf relies on MetaOp_ObjectStateID in the
// same way.
inline MetaStream &StreamOf(void *pArgs) {
    return *static_cast<MetaStream *>(pArgs);
}
inline Meta::ObjectState &StateOf(void *pArgs) {
    return *static_cast<Meta::ObjectState *>(pArgs);
}

// The interface part at the start of DCArray, Map and Set; one member description per container type.
template <class C> void AddInterfaceBaseMember(MetaClassDescription &description) {
    // A static in a function template exists once per C, so two container types do not share a
    // record. The offset of 0 below requires ContainerInterface to lie at the very start of C.
    static MetaHelpers::MemberStorage<ContainerInterface> base;
    MetaHelpers::AddBaseClassMember(description, base, "Baseclass_ContainerInterface", 0);
}

// One operation of a container's registration.
struct Operation {
    // The id under which the function is installed; it also decides what the function may expect
    // behind pArgs.
    int32_t mId;
    MetaOperationFunction mpFunction;
};

// The registration every container family shares: for the containers built on ContainerInterface
// the container flag and the interface base member, then the operations in the order given, each
// with a record of the container type's own.
template <class C, size_t N>
void Describe(MetaClassDescription &description, bool interfaceBase, const Operation (&operations)[N]) {
    // True for DCArray, Map and Set. The base member goes in before the size members, because
    // DCArray calls AddSizeMembers after Describe.
    if (interfaceBase) {
        description.mFlags |= MetaClassDescription::kContainer;
        AddInterfaceBaseMember<C>(description);
    }
    // One array per pair of C and N, kept for the life of the program because the description goes
    // on using it. A second Describe for the same C and N would reuse these same records.
    static MetaOperationDescription records[N];
    for (size_t i = 0; i < N; ++i)
        MetaHelpers::InstallOperation(description, records[i], operations[i].mId, operations[i].mpFunction);
}

// The size and capacity members of the arrays.
template <class C> void AddSizeMembers(MetaClassDescription &description) {
    static MetaHelpers::MemberStorage<int> size, capacity;
    MetaHelpers::AddMember(description, size, "mSize", MetaHelpers::MemberOffset<C>(&C::mSize));
    MetaHelpers::AddMember(description, capacity, "mCapacity", MetaHelpers::MemberOffset<C>(&C::mCapacity));
}

} // namespace ContainerDescriptions

template <class T> struct MetaClassRegistration<DCArray<T>> {
    using C = DCArray<T>;

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                        const MetaMemberDescription *, void *pArgs) {
        C &array = *static_cast<C *>(pObj);
        MetaStream &stream = ContainerDescriptions::StreamOf(pArgs);
        MetaClassDescription *element = ContainerDescriptions::Of<T>();
        // Writing stores mSize, while reading yields the stored number and leaves the array
        // untouched. The smallest stored size of one element goes along with the count.
        const int32_t count = ContainerSerialization::SerializeCount(
            stream, array.mSize, ContainerSerialization::MinimumStoredSize(element));
        // Plain numbers are moved as one run over the contiguous storage instead of one operation
        // call per element.
        if (ContainerSerialization::IsPlainNumberClass<T>(element)) {
            if (stream.mMode == MetaStream::eMode_Write) {
                ContainerSerialization::SerializeNumberRun(stream, array.mpStorage, array.mSize);
                return;
            }
            if (count <= 0)
                return;
            // Remembers where the old contents end, since reading appends. The slots are created
            // first so that the run has storage to read into.
            const int32_t first = array.mSize;
            for (int32_t i = 0; i < count; ++i)
                array.Push_Back();
            // The storage pointer is read after the pushes, as growing may have moved the array.
            // The size is then cut back to the elements that really arrived: with 3 old elements,
            // a count of 5 and a run returning 2, the array grows to 8 and ends at 5.
            array.mSize = first + ContainerSerialization::SerializeNumberRun(stream, array.mpStorage + first, count);
            return;
        }
        // Fetched once, because the serializer is the same for all elements of the class.
        const MetaOperationFunction serialize = ContainerSerialization::SerializerOf(element);
        if (stream.mMode == MetaStream::eMode_Write) {
            for (int32_t i = 0; i < array.mSize; ++i)
                serialize(&array.mpStorage[i], element, nullptr, &stream);
            return;
        }
        // A failed stream ends the loop, so a large count does not keep adding elements. The
        // element being read at the failure stays in the array, perhaps partly filled.
        for (int32_t i = 0; i < count && !stream.HasFailed(); ++i)
            serialize(&array.Push_Back(), element, nullptr, &stream);
    }

    static void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *,
                                          const MetaMemberDescription *, void *pArgs) {
        C &array = *static_cast<C *>(pObj);
        MetaClassDescription *element = ContainerDescriptions::Of<T>();
        // Passes the same state object to each element in index order; an empty array leaves it
        // untouched.
        for (int32_t i = 0; i < array.mSize; ++i)
            ContainerSerialization::ObjectStateOfElement(&array.mpStorage[i], element,
                                                         ContainerDescriptions::StateOf(pArgs));
    }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<C>([](MetaClassDescription &description) {
            ContainerDescriptions::Describe<C>(description, true,
                                               {{MetaOp_Serialize, &MetaOperation_Serialize},
                                                {MetaOp_ObjectStateID, &MetaOperation_ObjectState},
                                                {MetaOp_AddToPanel, &ContainerSerialization::AddToPanel}});
            ContainerDescriptions::AddSizeMembers<C>(description);
        });
    }
};

template <class T> struct MetaClassRegistration<DArray<T>> {
    using C = DArray<T>;

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                        const MetaMemberDescription *, void *pArgs) {
        C &array = *static_cast<C *>(pObj);
        MetaStream &stream = ContainerDescriptions::StreamOf(pArgs);
        MetaClassDescription *element = ContainerDescriptions::Of<T>();
        // The stored form follows the same plan as DCArray: the count, then a number run or the
        // elements one by one.
        const int32_t count = ContainerSerialization::SerializeCount(
            stream, array.mSize, ContainerSerialization::MinimumStoredSize(element));
        if (stream.mMode == MetaStream::eMode_Write) {
            if (ContainerSerialization::IsPlainNumberClass<T>(element)) {
                ContainerSerialization::SerializeNumberRun(stream, array.mpStorage, array.mSize);
                return;
            }
            const MetaOperationFunction serialize = ContainerSerialization::SerializerOf(element);
            for (int32_t i = 0; i < array.mSize; ++i)
                serialize(&array.mpStorage[i], element, nullptr, &stream);
            return;
        }
        // Keeps a zero or negative count away from Reserve.
        if (count <= 0)
            return;
        array.Reserve(count);
        if (ContainerSerialization::IsPlainNumberClass<T>(element)) {
            // As in DCArray, the new slots start behind the old contents and the size is set from
            // what the run returns, so slots without data are dropped. Each slot gets a defined
            // value before the run.
            const int32_t first = array.mSize;
            for (int32_t i = 0; i < count; ++i)
                array.Append() = T();
            array.mSize = first + ContainerSerialization::SerializeNumberRun(stream, array.mpStorage + first, count);
            return;
        }
        const MetaOperationFunction serialize = ContainerSerialization::SerializerOf(element);
        for (int32_t i = 0; i < count && !stream.HasFailed(); ++i) {
            T &slot = array.Append();
            // Replaces whatever Append left in the slot with a fresh value. This matters when T is
            // itself a container: reading one appends or merges, so older contents would mix with
            // the stored ones.
            slot = T();
            serialize(&slot, element, nullptr, &stream);
        }
    }

    static void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *,
                                          const MetaMemberDescription *, void *pArgs) {
        C &array = *static_cast<C *>(pObj);
        MetaClassDescription *element = ContainerDescriptions::Of<T>();
        for (int32_t i = 0; i < array.mSize; ++i)
            ContainerSerialization::ObjectStateOfElement(&array.mpStorage[i], element,
                                                         ContainerDescriptions::StateOf(pArgs));
    }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<C>([](MetaClassDescription &description) {
            ContainerDescriptions::Describe<C>(description, false,
                                               {{MetaOp_Serialize, &MetaOperation_Serialize},
                                                {MetaOp_ObjectStateID, &MetaOperation_ObjectState}});
            ContainerDescriptions::AddSizeMembers<C>(description);
        });
    }
};

template <class T, int32_t N> struct MetaClassRegistration<SArray<T, N>> {
    using C = SArray<T, N>;

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                        const MetaMemberDescription *, void *pArgs) {
        C &array = *static_cast<C *>(pObj);
        MetaStream &stream = ContainerDescriptions::StreamOf(pArgs);
        MetaClassDescription *element = ContainerDescriptions::Of<T>();
        // N is part of the type, so both directions make the same N passes without a count, and
        // reading goes into the existing elements instead of adding any. Changing N changes the
        // number of elements expected in stored data.
        for (int32_t i = 0; i < N; ++i)
            ContainerSerialization::SerializeElement(&array.mData[i], element, stream);
    }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<C>([](MetaClassDescription &description) {
            ContainerDescriptions::Describe<C>(description, false, {{MetaOp_Serialize, &MetaOperation_Serialize}});
        });
    }
};

template <class K, class V, class Compare> struct MetaClassRegistration<Map<K, V, Compare>> {
    using C = Map<K, V, Compare>;

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                        const MetaMemberDescription *, void *pArgs) {
        C &map = *static_cast<C *>(pObj);
        MetaStream &stream = ContainerDescriptions::StreamOf(pArgs);
        MetaClassDescription *keyClass = ContainerDescriptions::Of<K>();
        MetaClassDescription *valueClass = ContainerDescriptions::Of<V>();
        // One entry takes at least a smallest key plus a smallest value, so the bound for the
        // count is their sum.
        const int32_t minBytes = ContainerSerialization::MinimumStoredSize(keyClass) +
                                 ContainerSerialization::MinimumStoredSize(valueClass);
        const int32_t count =
            ContainerSerialization::SerializeCount(stream, static_cast<int32_t>(map.size()), minBytes);
        if (stream.mMode == MetaStream::eMode_Write) {
            for (auto &entry : map) {
                // Map keys are const, but the element helper takes a mutable pointer for both
                // directions. In this branch the stream is writing, so the key is just a source.
                ContainerSerialization::SerializeElement(const_cast<K *>(&entry.first), keyClass, stream);
                ContainerSerialization::SerializeElement(&entry.second, valueClass, stream);
            }
            return;
        }
        for (int32_t i = 0; i < count && !stream.HasFailed(); ++i) {
            // The key is read into a local first, because its place in the map depends on its
            // finished value.
            K key{};
            ContainerSerialization::SerializeElement(&key, keyClass, stream);
            // Finds the entry for the key or creates one with a default value. With key 1 present
            // and keys 1 and 2 in the stream, the map ends with two entries, and the value for 1
            // is read into the existing one. A key repeated in the stream likewise reads into its
            // first entry.
            auto entry = map.try_emplace(std::move(key)).first;
            ContainerSerialization::SerializeElement(&entry->second, valueClass, stream);
        }
    }

    static void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *,
                                          const MetaMemberDescription *, void *pArgs) {
        C &map = *static_cast<C *>(pObj);
        MetaClassDescription *keyClass = ContainerDescriptions::Of<K>();
        MetaClassDescription *valueClass = ContainerDescriptions::Of<V>();
        for (auto &entry : map) {
            // Keys are visited as well as values, each key before its value. The operation must
            // not change a key's ordering, since the map is not sorted again afterwards.
            ContainerSerialization::ObjectStateOfElement(const_cast<K *>(&entry.first), keyClass,
                                                         ContainerDescriptions::StateOf(pArgs));
            ContainerSerialization::ObjectStateOfElement(&entry.second, valueClass,
                                                         ContainerDescriptions::StateOf(pArgs));
        }
    }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<C>([](MetaClassDescription &description) {
            ContainerDescriptions::Describe<C>(description, true,
                                               {{MetaOp_Serialize, &MetaOperation_Serialize},
                                                {MetaOp_ObjectStateID, &MetaOperation_ObjectState},
                                                {MetaOp_AddToPanel, &ContainerSerialization::AddToPanel}});
        });
    }
};

template <class T, class Compare> struct MetaClassRegistration<Set<T, Compare>> {
    using C = Set<T, Compare>;

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                        const MetaMemberDescription *, void *pArgs) {
        C &set = *static_cast<C *>(pObj);
        MetaStream &stream = ContainerDescriptions::StreamOf(pArgs);
        MetaClassDescription *element = ContainerDescriptions::Of<T>();
        const int32_t count = ContainerSerialization::SerializeCount(
            stream, static_cast<int32_t>(set.size()), ContainerSerialization::MinimumStoredSize(element));
        // Writing follows the set's own order, which Compare defines.
        if (stream.mMode == MetaStream::eMode_Write) {
            for (const T &value : set)
                ContainerSerialization::SerializeElement(const_cast<T *>(&value), element, stream);
            return;
        }
        for (int32_t i = 0; i < count && !stream.HasFailed(); ++i) {
            // Elements inside a set are const and placed by value, so each is read in full before
            // it is inserted. Duplicates vanish: a set of 1 and 2 that reads 2, 3, 3 ends as 1, 2,
            // 3, smaller than the count suggests.
            T value{};
            ContainerSerialization::SerializeElement(&value, element, stream);
            set.insert(std::move(value));
        }
    }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<C>([](MetaClassDescription &description) {
            // Describe installs in list order, so here the panel operation comes before Serialize,
            // unlike in DCArray and Map.
            ContainerDescriptions::Describe<C>(description, true,
                                               {{MetaOp_AddToPanel, &ContainerSerialization::AddToPanel},
                                                {MetaOp_Serialize, &MetaOperation_Serialize}});
        });
    }
};

template <class T> struct MetaClassRegistration<List<T>> {
    using C = List<T>;

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                        const MetaMemberDescription *, void *pArgs) {
        C &list = *static_cast<C *>(pObj);
        MetaStream &stream = ContainerDescriptions::StreamOf(pArgs);
        MetaClassDescription *element = ContainerDescriptions::Of<T>();
        const int32_t count = ContainerSerialization::SerializeCount(
            stream, static_cast<int32_t>(list.size()), ContainerSerialization::MinimumStoredSize(element));
        if (stream.mMode == MetaStream::eMode_Write) {
            for (T &value : list)
                ContainerSerialization::SerializeElement(&value, element, stream);
            return;
        }
        // The element is added first and read in place, without a copy. Old elements stay in
        // front, and the loop ends once the stream has failed, leaving the last added element in
        // the list.
        for (int32_t i = 0; i < count && !stream.HasFailed(); ++i)
            ContainerSerialization::SerializeElement(&list.emplace_back(), element, stream);
    }

    static void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *,
                                          const MetaMemberDescription *, void *pArgs) {
        MetaClassDescription *element = ContainerDescriptions::Of<T>();
        for (T &value : *static_cast<C *>(pObj))
            ContainerSerialization::ObjectStateOfElement(&value, element,
                                                         ContainerDescriptions::StateOf(pArgs));
    }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<C>([](MetaClassDescription &description) {
            // Passes false, so a List gets neither the container flag nor the interface member.
            ContainerDescriptions::Describe<C>(description, false,
                                               {{MetaOp_Serialize, &MetaOperation_Serialize},
                                                {MetaOp_ObjectStateID, &MetaOperation_ObjectState}});
        });
    }
};

template <class T> struct MetaClassRegistration<LinkedList<T>> {
    using C = LinkedList<T>;

    // Head to tail along the elements' own links.
    static void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *,
                                          const MetaMemberDescription *, void *pArgs) {
        MetaClassDescription *element = ContainerDescriptions::Of<T>();
        // The links live in the elements, so T must derive from ListNode<T>. The next pointer is
        // read after the element's operation has run, which therefore must not unlink or destroy
        // the node. An empty list has a null head and is skipped.
        for (T *node = static_cast<C *>(pObj)->mpHead; node; node = static_cast<ListNode<T> *>(node)->mpNext)
            ContainerSerialization::ObjectStateOfElement(node, element,
                                                         ContainerDescriptions::StateOf(pArgs));
    }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<C>([](MetaClassDescription &description) {
            // Matches the operation list below, which has no Serialize entry.
            description.mFlags |= MetaClassDescription::kNotSerialized;
            ContainerDescriptions::Describe<C>(description, false,
                                               {{MetaOp_ObjectStateID, &MetaOperation_ObjectState}});
        });
    }
};
