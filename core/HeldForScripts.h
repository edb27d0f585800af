#pragma once
// The bytes the engine holds because scripts asked it to (property keys and values set from
// scripts): the scripts' memory limit counts them beside Lua's own. The script layer charges a
// holder before it stores what a script gave; the holder gives its charge back when it lets the
// bytes go, however that comes (a later value, removal, the set's end). Any thread.
#include <atomic>
#include <cstddef>

class HeldForScripts {
public:
    static size_t Bytes() { return sBytes.load(std::memory_order_relaxed); }
    static void Charge(size_t bytes) { sBytes.fetch_add(bytes, std::memory_order_relaxed); }
    static void Release(size_t bytes) { sBytes.fetch_sub(bytes, std::memory_order_relaxed); }

private:
    static inline std::atomic<size_t> sBytes{0};
};
