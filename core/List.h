#pragma once
// Doubly linked list over the engine allocator; it owns copies of its elements.
#include <list>

#include "core/StdAllocator.h"

template <typename T>
class List : public std::list<T, StdAllocator<T>> {
public:
    using Base = std::list<T, StdAllocator<T>>;
    using Base::Base;
};
