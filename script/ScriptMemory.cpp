#include "script/ScriptMemory.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/HeldForScripts.h"
#include "core/TrackingAllocator.h"
#include "script/LuaCallFrame.h"
#include "script/ScriptGuard.h"

namespace {

// Lua's bytes in use; the states may live on several threads.
constinit std::atomic<size_t> gMemoryInUse{0};

// Where the last refused allocation of a script was made ("game.lua:7"; empty: not known), noted
// while its stack is still there: Lua raises a memory error without calling the message handler.
constinit char gRefusedAt[256] = {};

// How far up the stack the first Lua function is looked for (the library function that allocated
// lies below it).
constexpr int kRefusalLevels = 16;
// The largest block string.rep asks for: any larger one is refused as it is.
constexpr size_t kLargestRepeat = static_cast<size_t>(-1) / 2;
// Bytes string.rep builds between two of the script guard's looks: a loop of long repeats runs few
// Lua instructions for its time.
constexpr size_t kRepeatBytesPerCheck = size_t{1} << 20;
constinit thread_local size_t tRepeatBytes = 0;
// The longest result string.rep builds on the C stack.
constexpr size_t kShortRepeat = LUAL_BUFFERSIZE;

// Reads the stack only: lua_getstack and lua_getinfo("Sl") allocate nothing, and the stack is whole
// while an allocation is asked for.
void NoteRefusal(lua_State *L) {
    gRefusedAt[0] = '\0';
    lua_Debug info;
    for (int level = 0; level < kRefusalLevels && lua_getstack(L, level, &info); ++level) {
        if (!lua_getinfo(L, "Sl", &info) || info.currentline < 0)
            continue;
        const char *source = info.source ? info.source : "";
        if (source[0] == '@' || source[0] == '=') {
            // A file's chunk, an enciphered twin under its script's name.
            const char *name = source + 1;
            const size_t length = std::strlen(name);
            const bool enciphered = length >= 5 && std::strcmp(name + length - 5, ".lenc") == 0;
            std::snprintf(gRefusedAt, sizeof gRefusedAt, "%.*s%s:%d", static_cast<int>(enciphered ? length - 5 : length),
                          name, enciphered ? ".lua" : "", info.currentline);
        } else {
            std::snprintf(gRefusedAt, sizeof gRefusedAt, "%s:%d", info.short_src, info.currentline);
        }
        return;
    }
}

// string.rep(s, n): s repeated n times (n taken toward zero; none for n below 1). The size is
// known before anything is built, so that a result past the limit is refused by its one block,
// at once, with Lua's memory error.
int RepeatString(lua_State *L) {
    size_t length = 0;
    const char *text = luaL_checklstring(L, 1, &length);
    const lua_Number count = std::trunc(luaL_checknumber(L, 2));
    if (length == 0 || !(count >= 1)) {
        lua_pushliteral(L, "");
        return 1;
    }
    const lua_Number total = count * static_cast<lua_Number>(length);
    const size_t size = total >= static_cast<lua_Number>(kLargestRepeat) ? kLargestRepeat : static_cast<size_t>(total);
    // A short result is built on the C stack and made a string in one step; a long one in one
    // block of Lua's, which the limit may refuse before anything is copied.
    char onStack[kShortRepeat];
    char *built = size <= kShortRepeat ? onStack : static_cast<char *>(lua_newuserdata(L, size));
    std::memcpy(built, text, length);
    for (size_t done = length; done < size;) {
        const size_t copy = done < size - done ? done : size - done;
        std::memcpy(built + done, built, copy);
        done += copy;
    }
    lua_pushlstring(L, built, size);
    if ((tRepeatBytes += size) >= kRepeatBytesPerCheck) {
        tRepeatBytes = 0;
        ScriptGuard::Check(L);
    }
    return 1;
}

} // namespace

void *ScriptMemory::Allocate(void *, void *block, size_t oldSize, size_t size) {
    const size_t old = block ? oldSize : 0;
    if (size == 0) {
        TrackedDeallocate("LUA", 0, "", kTrackedFree, block);
        gMemoryInUse.fetch_sub(old, std::memory_order_relaxed);
        return nullptr;
    }
    if (size > old) [[likely]] {
        const size_t inUse = gMemoryInUse.load(std::memory_order_relaxed) + HeldForScripts::Bytes();
        const size_t limit = sLimit;
        if ((inUse > limit || size - old > limit - inUse) && Refuses())
            return nullptr;
    }
    void *moved = TrackedReallocate("LUA", 0, "", kTrackedRealloc, size, block);
    if (moved) {
        // Sizes wrap as Lua's own count does: what comes back as a shrink is subtracted.
        gMemoryInUse.fetch_add(size - old, std::memory_order_relaxed);
    }
    return moved;
}

size_t ScriptMemory::InUse() {
    return gMemoryInUse.load(std::memory_order_relaxed);
}

bool ScriptMemory::Refuses() {
    Run *run = tpRun;
    // Between scripts, and inside a native function or other work of the engine's, nothing is refused;
    // nor is anything once the game quits: the guard's unwinding of a script must not become a
    // memory error that the script's pcall takes instead.
    if (!run || ResourceRequester::Current() != run->mpRequester || tpWork != run->mpWork ||
        ScriptGuard::Quitting())
        return false;
    NoteRefusal(run->mL);
    WarnRefusal();
    return true;
}

bool ScriptMemory::MayHoldInRun(lua_State *L, size_t bytes) {
    const size_t limit = sLimit;
    auto fits = [&] {
        const size_t inUse = gMemoryInUse.load(std::memory_order_relaxed) + HeldForScripts::Bytes();
        return inUse <= limit && bytes <= limit - inUse;
    };
    if (fits() || ScriptGuard::Quitting())
        return true;
    // Lua's garbage goes first: the engine's bytes are refused only for what the scripts keep.
    {
        const EngineWork work;
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    if (fits())
        return true;
    NoteRefusal(L);
    WarnRefusal();
    return false;
}

void ScriptMemory::RaiseRefused(lua_State *L) {
    {
        // Lua keeps this text from the state's start: pushing it allocates nothing.
        const EngineWork work;
        lua_pushliteral(L, "not enough memory");
    }
    lua_error(L);
    std::abort(); // lua_error does not return
}

void ScriptMemory::SetLimitFromEnvironment() {
    size_t limit = size_t{kDefaultLimitMB} << 20;
    if (const char *text = std::getenv("QUORVANE_SCRIPT_MEMORY_MB"); text && *text) {
        char *end = nullptr;
        const unsigned long long megabytes = std::strtoull(text, &end, 10);
        // As much as the address space holds, at most.
        const unsigned long long largest = static_cast<size_t>(-1) >> 20;
        if (end != text && *end == '\0' && text[0] != '-' && megabytes > 0)
            limit = static_cast<size_t>(megabytes < largest ? megabytes : largest) << 20;
        else
            LuaCallFrame::WarnOnce(std::string("QUORVANE_SCRIPT_MEMORY_MB=\"") + text +
                                   "\" is not a whole number of megabytes above 0; the scripts hold at most " +
                                   std::to_string(kDefaultLimitMB) + " MB");
    }
    sLimit = limit;
}

void ScriptMemory::WarnRefusal() {
    std::string line;
    if (gRefusedAt[0]) {
        line += gRefusedAt;
        line += ": ";
    }
    line += "not enough memory: the scripts hold at most ";
    line += std::to_string(sLimit >> 20);
    line += " MB (QUORVANE_SCRIPT_MEMORY_MB)";
    LuaCallFrame::WarnOnce(line);
}

void ScriptMemory::OpenLibrary(lua_State *L) {
    lua_pushstring(L, LUA_STRLIBNAME);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &RepeatString);
        lua_setfield(L, -2, "rep");
    }
    lua_pop(L, 1);
}
