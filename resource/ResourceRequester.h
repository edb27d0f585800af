#pragma once
// Who is asking for a resource, for the line that names a missing one. Whatever asks for resources
// on someone's behalf (a native script function, a resource whose data name others) makes itself
// current with a Scope while it turns names into records. A record remembers the first requester
// current when its name was looked up, and a load that finds its file nowhere names that one in a
// warning. A resource nobody asked for by name is only probed for: its absence stays a debug line.
#include <string>

class ResourceRequester {
public:
    // Appends who asks, e.g. `AudioPlay (game.lua:12)` or `the mesh "room.d3dmesh"`.
    virtual void Describe(std::string &out) const = 0;
    // The innermost requester of this thread, or null.
    static const ResourceRequester *Current() { return tCurrent; }
    // Stands for nobody: lookups of optional files the engine can do without, made while a
    // requester is current, go under it so that their absence stays quiet.
    static const ResourceRequester &Optional();

    // Makes a requester current for its lifetime and restores the previous one after. Entered on
    // every native script call, so it is inline: a load and two stores of the thread's pointer.
    class Scope {
    public:
        [[gnu::always_inline]] explicit Scope(const ResourceRequester &requester) : mPrevious(tCurrent) {
            tCurrent = &requester;
        }
        [[gnu::always_inline]] ~Scope() { End(); }
        // Restores the previous requester before the scope's end; the end repeats the same store.
        [[gnu::always_inline]] void End() { tCurrent = mPrevious; }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        const ResourceRequester *mPrevious;
    };

protected:
    ResourceRequester() = default;
    ResourceRequester(const ResourceRequester &) = default;
    ResourceRequester &operator=(const ResourceRequester &) = default;
    ~ResourceRequester() = default;

private:
    // The innermost requester of the thread; each Scope keeps the one it replaced. Constant-initialised
    // and reached in the initial-exec model, so an access is one thread-pointer-relative load or
    // store: no initialisation wrapper and no __tls_get_addr, although the code is position-independent.
    __attribute__((tls_model("initial-exec"))) static inline constinit thread_local const ResourceRequester *tCurrent =
        nullptr;
};
