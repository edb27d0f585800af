#pragma once
// Stateless standard-library allocator over the engine memory manager: the allocator of String
// and of every engine container.
#include <cstddef>
#include <type_traits>

#include "core/GameMemoryManager.h"

template <class T>
class StdAllocator {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    template <class U>
    struct rebind {
        using other = StdAllocator<U>;
    };

    constexpr StdAllocator() noexcept = default;
    template <class U>
    constexpr StdAllocator(const StdAllocator<U> &) noexcept {}

    // A container cannot take a null block, so failure here ends the program with a report.
    T *allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (sizeof(T) != 0 && count > static_cast<std::size_t>(-1) / sizeof(T))
            GameMemoryManager::OutOfMemory(static_cast<std::size_t>(-1));
        void *block = GameMemoryManager::Alloc(bytes);
        if (!block && bytes != 0)
            GameMemoryManager::OutOfMemory(bytes);
        return static_cast<T *>(block);
    }

    void deallocate(T *block, std::size_t) noexcept { GameMemoryManager::Free(block); }

    template <class U>
    constexpr bool operator==(const StdAllocator<U> &) const noexcept {
        return true;
    }
};
