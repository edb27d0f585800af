#pragma once
// The bytes the engine holds because scripts asked it to (property keys and values, agents, key
// callbacks, input events and texts made from scripts): the scripts' memory limit counts them
// beside Lua's own. The script layer charges a
// holder before it stores what a script gave; the holder gives its charge back when it lets the
// bytes go, however that comes (a later value, removal, the set's end). Any thread.
#include <atomic>
#include <cstddef>

class HeldForScripts {
public:
    static size_t Bytes() { return sBytes.load(std::memory_order_relaxed); }
    static void Charge(size_t bytes) { sBytes.fetch_add(bytes, std::memory_order_relaxed); }
    static void Release(size_t bytes) { sBytes.fetch_sub(bytes, std::memory_order_relaxed); }

    // A holder's charge, given back when the holder goes. A copy of the holder holds nothing: the
    // engine made it, not the script.
    class Holding {
    public:
        Holding() = default;
        Holding(const Holding &) {}
        Holding &operator=(const Holding &) { return *this; }
        ~Holding() {
            if (mBytes)
                Release(mBytes);
        }
        size_t Bytes() const { return mBytes; }
        void Add(size_t bytes) {
            Charge(bytes);
            mBytes += bytes;
        }
        // Gives back up to that many bytes (never more than the holder was charged).
        void Drop(size_t bytes) {
            bytes = bytes < mBytes ? bytes : mBytes;
            Release(bytes);
            mBytes -= bytes;
        }

    private:
        size_t mBytes = 0;
    };

private:
    static inline std::atomic<size_t> sBytes{0};
};
