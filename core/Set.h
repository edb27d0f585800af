#pragma once
// Ordered set of unique elements over the engine allocator, reachable through ContainerInterface
// by position in ascending order. String elements order byte-wise and case-sensitively. The
// members that remove elements are this class's own (they hide std::set's), so that an element a
// script added (ContainerInterface::AddHeldElement) gives its charge back however it goes.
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
            erase(it);
    }

    // Inserts a copy of *value, or a default element; an equal element already there wins.
    void AddElement(int32_t, const void *, const void *value, MetaClassDescription *) override {
        if (value)
            this->insert(*static_cast<const T *>(value));
        else
            this->insert(T());
    }

    bool AddHeldElement(int32_t, const void *value, size_t bytes) override {
        const auto [it, added] = value ? this->insert(*static_cast<const T *>(value)) : this->insert(T());
        if (added)
            this->HoldNode(&*it, bytes);
        return added;
    }

    // ---- std::set's removals, telling the record of script elements ----
    typename Base::iterator erase(typename Base::const_iterator position) {
        this->HeldNodeRemoved(&*position);
        return Base::erase(position);
    }
    typename Base::iterator erase(typename Base::const_iterator first, typename Base::const_iterator last) {
        if (this->HoldsForScripts())
            for (auto it = first; it != last; ++it)
                this->HeldNodeRemoved(&*it);
        return Base::erase(first, last);
    }
    typename Base::size_type erase(const T &value) {
        const auto it = this->find(value);
        if (it == this->end())
            return 0;
        erase(it);
        return 1;
    }
    typename Base::node_type extract(typename Base::const_iterator position) {
        this->HeldNodeRemoved(&*position);
        return Base::extract(position);
    }
    typename Base::node_type extract(const T &value) {
        const auto it = this->find(value);
        return it == this->end() ? typename Base::node_type() : extract(it);
    }
    void clear() noexcept {
        this->ReleaseHeld();
        Base::clear();
    }
    // The elements change containers, and their charges with them.
    void swap(Set &other) {
        Base::swap(other);
        this->SwapHeld(other);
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
