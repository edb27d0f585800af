#pragma once
// Ordered set of unique elements over the engine allocator, reachable through ContainerInterface
// by position in ascending order. String elements order byte-wise and case-sensitively.
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include "core/ContainerInterface.h"
#include "core/StdAllocator.h"

template <typename T, typename Compare = std::less<T>>
class Set : public ContainerInterface, public std::set<T, Compare, StdAllocator<T>> {
public:
    using Base = std::set<T, Compare, StdAllocator<T>>;
    using Base::Base;

    Set() = default;
    Set(const Set &) = default;
    Set &operator=(const Set &) = default;

    MetaClassDescription *GetContainerDataClassDescription() const override {
        return ContainerInterface::ClassDescriptionOf<T>();
    }
    int32_t GetNumElements() const override { return static_cast<int32_t>(this->size()); }
    String GetElementName(int32_t index) const override { return FormatElementName(index); }

    // The element at the position; the caller must not change its place in the ordering.
    void *GetElement(int32_t index) override {
        const auto it = At(index);
        return it == this->end() ? nullptr : const_cast<T *>(&*it);
    }

    void RemoveElement(int32_t index) override {
        const auto it = At(index);
        if (it != this->end())
            this->erase(it);
    }

    // Inserts a copy of *value, or a default element; an equal element already there wins.
    void AddElement(int32_t, const void *, const void *value, MetaClassDescription *) override {
        if (value)
            this->insert(*static_cast<const T *>(value));
        else
            this->insert(T());
    }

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
};
