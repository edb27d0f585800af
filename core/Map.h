#pragma once
// Ordered map with unique keys over the engine allocator, reachable through ContainerInterface by
// position in ascending key order. String keys order byte-wise and case-sensitively.
#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>

#include "core/ContainerInterface.h"
#include "core/StdAllocator.h"

template <typename K, typename V, typename Compare = std::less<K>>
class Map : public ContainerInterface, public std::map<K, V, Compare, StdAllocator<std::pair<const K, V>>> {
public:
    using Base = std::map<K, V, Compare, StdAllocator<std::pair<const K, V>>>;
    using Base::Base;

    Map() = default;
    Map(const Map &) = default;
    Map &operator=(const Map &) = default;

    MetaClassDescription *GetContainerDataClassDescription() const override {
        return ContainerInterface::ClassDescriptionOf<V>();
    }
    int32_t GetNumElements() const override { return static_cast<int32_t>(this->size()); }

    // The key's text at the position; empty past the end and for untyped pointer keys.
    String GetElementName(int32_t index) const override {
        String name;
        const auto it = At(index);
        if (it == this->end())
            return name;
        if constexpr (std::is_pointer_v<K>) {
            using Pointee = std::remove_cv_t<std::remove_pointer_t<K>>;
            if constexpr (!std::is_void_v<Pointee>) {
                if (it->first)
                    ObjectToString(it->first, ContainerInterface::ClassDescriptionOf<Pointee>(), name);
            }
        } else {
            ObjectToString(&it->first, ContainerInterface::ClassDescriptionOf<K>(), name);
        }
        return name;
    }

    // The value (not the key) at the position.
    void *GetElement(int32_t index) override {
        const auto it = At(index);
        return it == this->end() ? nullptr : static_cast<void *>(&it->second);
    }

    bool IsKeyed() const override { return true; }
    MetaClassDescription *GetContainerKeyClassDescription() const override {
        return ContainerInterface::ClassDescriptionOf<K>();
    }

    void RemoveElement(int32_t index) override {
        const auto it = At(index);
        if (it != this->end())
            this->erase(it);
    }

    // Stores a copy of *value, or a default value, under *key; nothing without a key.
    void AddElement(int32_t, const void *key, const void *value, MetaClassDescription *) override {
        if (!key)
            return;
        V item = value ? V(*static_cast<const V *>(value)) : V();
        (*this)[*static_cast<const K *>(key)] = std::move(item);
    }

    // A value needs its key: nothing is added by position, and so nothing is ever held for scripts.
    bool AddHeldElement(int32_t, const void *, size_t) override { return false; }

private:
    // The element at a position, walking from the first; end() for a position that does not
    // exist, a negative one included.
    typename Base::const_iterator At(int32_t index) const {
        if (index < 0)
            return this->end();
        auto it = this->begin();
        for (; index > 0 && it != this->end(); --index)
            ++it;
        return it;
    }
    typename Base::iterator At(int32_t index) {
        if (index < 0)
            return this->end();
        auto it = this->begin();
        for (; index > 0 && it != this->end(); --index)
            ++it;
        return it;
    }
};
