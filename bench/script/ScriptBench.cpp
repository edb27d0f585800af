// The script layer from Lua's side, each against plain Lua in the same iterations:
// - a native function registered the engine's way (its record, the argument-count check, the
//   number conversion, the result check) called 1,000,000 times from a Lua loop, against a bare
//   lua_CFunction doing the same work in the same state;
// - a native function of typical arguments (an agent's name, a vector table, a number and a
//   resource's name) read by the engine's checked argument readers, against the same function
//   reading them with Lua's own calls, once inside the same call frame (the readers' cost alone)
//   and once as a bare lua_CFunction (the frame's and the readers' together);
// - the same function given an agent that does not exist (a warning at one place, with a new
//   value each call), against the calls that name one;
// - allocation-heavy Lua (tables, strings, closures made and dropped) on the engine's state, whose
//   blocks go through the tracking allocator, against the same code on a state of Lua's own allocator;
// - the string library's pattern functions (find, match, gmatch, gsub) over lines of dialog on the
//   engine's state, against the same code on a state of Lua's own libraries and allocator;
// - script threads started from a Lua loop through a native function, each resumed until it ends
//   (once after its yield, once more to find it dead), against coroutines made and resumed the same
//   way by plain Lua in the same state.
// - a pure Lua loop (arithmetic, no calls) on the engine's state, under the guard's hook, against
//   the same loop on a bare state without it;
// - the guard's NewFrame, called each frame and at each script start and resume, against a bare
//   counter's increment.
// Figures are nanoseconds per call and milliseconds per run, CPU time of the benchmark thread.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench/Report.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaHelpers.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ObjCache_Typed.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptGuard.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptThreads.h"
#include "scriptapi/LuaArguments.h"

// A resource type of the benchmark's own, cached as ".benchchore" records (never loaded).
struct BenchChore {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<BenchChore>(
            [](MetaClassDescription &description) { description.mpExt = "benchchore"; });
    }
};

LUA_SCRIPT_FUNCTION(LuaMisc, BenchAdd, "float BenchAdd(a,b)", "The sum of two numbers, for the benchmarks.");
LUA_SCRIPT_FUNCTION(LuaMisc, BenchPlace, "float BenchPlace(agent,position,scale,chore)",
                    "Reads an agent, a vector, a number and a resource, for the benchmarks.");
LUA_SCRIPT_FUNCTION(LuaMisc, BenchThreadStart, "BenchThreadStart(function)",
                    "Starts a script thread of the function, for the benchmarks.");
LUA_SCRIPT_FUNCTION(LuaMisc, BenchPlaceRaw, "float BenchPlaceRaw(agent,position,scale,chore)",
                    "BenchPlace reading its arguments with Lua's own calls, for the benchmarks.");

namespace {

// What the place functions answer: the number and the vector when the agent and the resource were found.
float Placed(Agent *agent, const Vector3 &position, float scale, const Handle<BenchChore> &chore) {
    return agent && !chore.IsEmpty() ? scale + position.x + position.y + position.z : -1.0f;
}

float RawNumber(lua_State *L, int table, const char *key) {
    lua_pushstring(L, key);
    lua_rawget(L, table);
    const auto value = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
}

// The same reads as the engine's readers make for good arguments, with nothing checked.
float RawPlace(lua_State *L) {
    const ScriptHooks &hooks = ScriptHooks::Get();
    Agent *agent = hooks.findAgent(lua_tostring(L, 1));
    const Vector3 position(RawNumber(L, 2, "x"), RawNumber(L, 2, "y"), RawNumber(L, 2, "z"));
    const auto scale = static_cast<float>(lua_tonumber(L, 3));
    String name(lua_tostring(L, 4));
    String::SetExtension(name, "benchchore");
    Handle<BenchChore> chore;
    if (CachedObjInterface *record = ObjCacheMgr::Instance()->RetrieveObject(name).get())
        chore.SetObject(record);
    return Placed(agent, position, scale, chore);
}

// A bare lua_CFunction of the same reads.
int BarePlace(lua_State *L) {
    if (lua_gettop(L) != 4)
        return 0;
    const float placed = RawPlace(L);
    lua_settop(L, 0);
    lua_pushnumber(L, placed);
    return 1;
}

// The same work with nothing of the engine around it.
int BareAdd(lua_State *L) {
    if (lua_gettop(L) != 2)
        return 0;
    const float sum = static_cast<float>(lua_tonumber(L, 1)) + static_cast<float>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    lua_pushnumber(L, sum);
    return 1;
}

} // namespace

static int luaBenchPlace(lua_State *L) {
    LuaCallFrame frame(L, sBenchPlaceReg);
    if (!frame.Expect(4))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    Vector3 position;
    ScriptManager::GetVector3(L, 2, position);
    const float scale = LuaArguments::ReadFloat(L, 3);
    const Handle<BenchChore> chore = ScriptManager::GetResourceHandle<BenchChore>(L, 4);
    const float placed = Placed(agent, position, scale, chore);
    lua_settop(L, 0);
    lua_pushnumber(L, placed);
    return frame.Return(1);
}

static int luaBenchPlaceRaw(lua_State *L) {
    LuaCallFrame frame(L, sBenchPlaceRawReg);
    if (!frame.Expect(4))
        return 0;
    const float placed = RawPlace(L);
    lua_settop(L, 0);
    lua_pushnumber(L, placed);
    return frame.Return(1);
}

static int luaBenchAdd(lua_State *L) {
    LuaCallFrame frame(L, sBenchAddReg);
    if (!frame.Expect(2))
        return 0;
    const float sum = static_cast<float>(lua_tonumber(L, 1)) + static_cast<float>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    lua_pushnumber(L, sum);
    return frame.Return(1);
}

static int luaBenchThreadStart(lua_State *L) {
    LuaCallFrame frame(L, sBenchThreadStartReg);
    ScriptThreads::Start(L, 1);
    lua_settop(L, 0);
    return frame.Return(0);
}

namespace {

constexpr int kCalls = 1000000;
constexpr int kArgumentCalls = 200000;

double ThreadSeconds() {
    return std::chrono::duration<double>(bench::ThreadClock::now().time_since_epoch()).count();
}

// Compiles a chunk that returns one function of no arguments.
int Compile(lua_State *L, const char *source) {
    if (luaL_loadstring(L, source) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        return LUA_NOREF;
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

bool Run(lua_State *L, int function) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    const bool ran = lua_pcall(L, 0, 1, 0) == 0 && lua_isnumber(L, -1);
    lua_settop(L, 0);
    return ran;
}

// One side of a timed pair: a compiled function on its state, what a failed run reports, and the
// thread time its runs took.
struct TimedSide {
    lua_State *L;
    int function;
    const char *failure;
    double seconds = 0.0;
};

// Each iteration runs the first side, then the second, each timed on the thread's clock.
void RunInTurn(benchmark::State &state, TimedSide &first, TimedSide &second) {
    for (auto _ : state) {
        const double at = ThreadSeconds();
        if (!Run(first.L, first.function))
            state.SkipWithError(first.failure);
        const double middle = ThreadSeconds();
        first.seconds += middle - at;
        if (!Run(second.L, second.function))
            state.SkipWithError(second.failure);
        second.seconds += ThreadSeconds() - middle;
    }
}

// The chunk's function on the engine's state against the same on a plain state with Lua's own
// libraries, reported in milliseconds per run.
void AgainstPlainState(benchmark::State &state, const char *source, const char *unit) {
    ScriptManager::Initialize();
    lua_State *plainState = luaL_newstate();
    luaL_openlibs(plainState);
    lua_State *engineState = ScriptManager::GetLuaState();
    TimedSide engine{engineState, Compile(engineState, source), "the engine's state failed"};
    TimedSide plain{plainState, Compile(plainState, source), "the plain state failed"};
    RunInTurn(state, engine, plain);
    lua_close(plainState);
    ScriptManager::Shutdown();
    const double runs = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, unit, engine.seconds / runs, {{"plain Lua state", plain.seconds / runs}},
                  "guard words, fill patterns, a record per block");
}

// The loops of a format that takes a name and kArgumentCalls, one loop per name, all compiled first
// and then run in turn each iteration; the thread time each took.
template <size_t N>
std::array<double, N> TimePlaceLoops(benchmark::State &state, lua_State *L, const char *format,
                                     const char *const (&names)[N]) {
    int loops[N];
    for (size_t i = 0; i < N; ++i) {
        char source[512];
        std::snprintf(source, sizeof source, format, names[i], kArgumentCalls);
        loops[i] = Compile(L, source);
    }
    std::array<double, N> seconds{};
    for (auto _ : state) {
        for (size_t i = 0; i < N; ++i) {
            const double at = ThreadSeconds();
            if (!Run(L, loops[i]))
                state.SkipWithError("a place function failed");
            seconds[i] += ThreadSeconds() - at;
        }
    }
    return seconds;
}

const char *const kCallLoop = R"(
    local add = %s
    return function()
        local sum = 0
        for i = 1, %d do sum = add(sum, 1) end
        return sum
    end)";

void NativeCall(benchmark::State &state) {
    ScriptManager::Initialize();
    lua_State *L = ScriptManager::GetLuaState();
    lua_register(L, "BareAdd", &BareAdd);
    char source[256];
    std::snprintf(source, sizeof source, kCallLoop, "BenchAdd", kCalls);
    TimedSide engine{L, Compile(L, source), "the registered function failed"};
    std::snprintf(source, sizeof source, kCallLoop, "BareAdd", kCalls);
    TimedSide bare{L, Compile(L, source), "the bare function failed"};
    RunInTurn(state, engine, bare);
    ScriptManager::Shutdown();
    const double calls = static_cast<double>(state.iterations()) * kCalls / 1e9;
    bench::Report(state, "ns per call", engine.seconds / calls,
                  {{"bare lua_CFunction", bare.seconds / calls}});
}
BENCHMARK(NativeCall)->Unit(benchmark::kMillisecond);

const char *const kPlaceLoop = R"(
    local place = %s
    return function()
        local at = { x = 1, y = 2, z = 3 }
        local sum = 0
        for i = 1, %d do sum = sum + place("Guide", at, 0.5, "walk.benchchore") end
        return sum
    end)";

// The agents the benchmark's scripts name, found as the scene subsystem finds them: by exact name.
struct BenchAgent {
    const char *mpName;
};
BenchAgent gAgents[] = {{"Door"}, {"Lamp"}, {"Guide"}};

Agent *FindBenchAgent(const char *name) {
    for (BenchAgent &agent : gAgents)
        if (name && std::strcmp(agent.mpName, name) == 0)
            return reinterpret_cast<Agent *>(&agent);
    return nullptr;
}

void NativeCallArguments(benchmark::State &state) {
    ScriptManager::Initialize();
    ObjCache_Typed<BenchChore> chores;
    ObjCacheMgr manager;
    manager.AddCache(&chores, "benchchore");
    ScriptHooks::Get().findAgent = &FindBenchAgent;
    lua_State *L = ScriptManager::GetLuaState();
    lua_register(L, "BarePlace", &BarePlace);
    const char *const functions[] = {"BenchPlace", "BenchPlaceRaw", "BarePlace"};
    const std::array<double, 3> seconds = TimePlaceLoops(state, L, kPlaceLoop, functions);
    ScriptManager::Shutdown();
    ScriptHooks::Get() = ScriptHooks();
    const double calls = static_cast<double>(state.iterations()) * kArgumentCalls / 1e9;
    bench::Report(state, "ns per call", seconds[0] / calls,
                  {{"same frame, Lua's own reads", seconds[1] / calls},
                   {"bare lua_CFunction, Lua's own reads", seconds[2] / calls}});
}
BENCHMARK(NativeCallArguments)->Unit(benchmark::kMillisecond);

const char *const kWarnedPlaceLoop = R"(
    local place = BenchPlace
    local names = {}
    for i = 1, 1000 do names[i] = "%s" .. i end
    return function()
        local at = { x = 1, y = 2, z = 3 }
        local sum = 0
        for i = 1, %d do sum = sum + place(names[i %% 1000 + 1], at, 0.5, "walk.benchchore") end
        return sum
    end)";

// The same native function called with an agent that does not exist, one of a thousand names in
// turn, from one script line: every call is a warning at one place, written once and then only
// counted, against the calls that name an agent that exists.
void RepeatedArgumentWarning(benchmark::State &state) {
    ScriptManager::Initialize();
    ObjCache_Typed<BenchChore> chores;
    ObjCacheMgr manager;
    manager.AddCache(&chores, "benchchore");
    ScriptHooks::Get().findAgent = [](const char *name) {
        return FindBenchAgent(name && std::strncmp(name, "Guide", 5) == 0 ? "Guide" : name);
    };
    lua_State *L = ScriptManager::GetLuaState();
    const char *const prefixes[] = {"Nobody", "Guide"};
    const std::array<double, 2> seconds = TimePlaceLoops(state, L, kWarnedPlaceLoop, prefixes);
    ScriptManager::Shutdown();
    ScriptHooks::Get() = ScriptHooks();
    LuaCallFrame::EndRun();
    const double calls = static_cast<double>(state.iterations()) * kArgumentCalls / 1e9;
    bench::Report(state, "ns per call", seconds[0] / calls, {{"the agent exists: no warning", seconds[1] / calls}});
}
BENCHMARK(RepeatedArgumentWarning)->Unit(benchmark::kMillisecond);

// Tables of tables, string building and closures, all dropped again: the collector runs often.
const char *const kAllocating = R"(
    return function()
        local kept = 0
        for round = 1, 20 do
            local list = {}
            for i = 1, 2000 do
                local name = "agent_" .. i .. "_" .. round
                list[i] = { name = name, position = { x = i, y = round, z = 0 }, tag = name .. ".prop" }
                local f = function() return list[i].position.x end
                kept = kept + f()
            end
            list = nil
        end
        return kept
    end)";

void ScriptAllocation(benchmark::State &state) {
    AgainstPlainState(state, kAllocating, "ms per 40,000 tables");
}
BENCHMARK(ScriptAllocation)->Unit(benchmark::kMillisecond);

// Pattern functions over lines of dialog: a speaker and text split off, a time read, a plain and a
// frontier find, spaces squeezed and words counted.
const char *const kPatterns = R"lua(
    local lines = {}
    local words = {"harbour", "stranger", "tide", "ferry", "lantern", "market", "captain", "rope"}
    for i = 1, 200 do
        lines[i] = "Hero_" .. i .. ": The " .. words[i % 8 + 1] .. " at pier " .. i .. " opens at " ..
            (i % 12 + 1) .. ":" .. (i % 50 + 10) .. ",  says the   " .. words[(i * 3) % 8 + 1] .. "."
    end
    return function()
        local n = 0
        for round = 1, 10 do
            for i = 1, #lines do
                local line = lines[i]
                local speaker, text = line:match("^([%w_]+):%s*(.-)$")
                local hour, minute = text:match("(%d+):(%d+)")
                n = n + #speaker + hour + minute
                if line:find("ferry", 1, true) then n = n + 1 end
                if line:find("%f[%a]tide%f[%A]") then n = n + 1 end
                local squeezed, count = line:gsub("%s+", " ")
                n = n + count + #squeezed
                for word in line:gmatch("%a+") do n = n + 1 end
            end
        end
        return n
    end)lua";

void PatternFunctions(benchmark::State &state) {
    AgainstPlainState(state, kPatterns, "ms per 2,000 lines");
}
BENCHMARK(PatternFunctions)->Unit(benchmark::kMillisecond);

// table.sort of 2,000 numbers in a scrambled order, with and without an order function.
const char *const kSorting = R"(
    local source, x = {}, 1
    for i = 1, 2000 do x = (x * 1103515245 + 12345) % 2147483648 source[i] = x % 100000 end
    return function()
        local n = 0
        for round = 1, 5 do
            local t, u = {}, {}
            for i = 1, #source do t[i] = source[i] u[i] = source[i] end
            table.sort(t)
            table.sort(u, function(a, b) return a > b end)
            n = n + t[1] + u[1]
        end
        return n
    end)";

void TableSort(benchmark::State &state) {
    AgainstPlainState(state, kSorting, "ms per 10 sorts of 2,000");
}
BENCHMARK(TableSort)->Unit(benchmark::kMillisecond);

// table.concat and table.remove over 2,000 texts, as a script joins lines and takes from the front
// and the back of a queue.
const char *const kConcatRemove = R"(
    local source = {}
    for i = 1, 2000 do source[i] = "word" .. i end
    return function()
        local n = 0
        for round = 1, 5 do
            local t = {}
            for i = 1, #source do t[i] = source[i] end
            n = n + #table.concat(t, " ") + #table.concat(t, ", ", 10, 1500)
            while #t > 1500 do n = n + #table.remove(t, 1) end
            while #t > 0 do n = n + #table.remove(t) end
        end
        return n
    end)";

void TableConcatRemove(benchmark::State &state) {
    AgainstPlainState(state, kConcatRemove, "ms per 10 joins and 10,000 removes");
}
BENCHMARK(TableConcatRemove)->Unit(benchmark::kMillisecond);

// string.rep of short results, as a script builds padding and separators.
const char *const kShortRepeats = R"(
    return function()
        local n = 0
        for i = 1, 100000 do n = n + #string.rep("ab", 8) end
        return n
    end)";

void ShortRepeat(benchmark::State &state) {
    AgainstPlainState(state, kShortRepeats, "ms per 100,000 repeats");
}
BENCHMARK(ShortRepeat)->Unit(benchmark::kMillisecond);

constexpr int kThreads = 1000;

const char *const kThreadStarts = R"(
    local worker = function() coroutine.yield() end
    return function()
        for i = 1, %d do BenchThreadStart(worker) end
        return 0
    end)";

const char *const kPlainCoroutines = R"(
    local worker = function() coroutine.yield() end
    local create, resume = coroutine.create, coroutine.resume
    return function()
        local made = {}
        for i = 1, %d do local co = create(worker); resume(co); made[i] = co end
        for i = 1, %d do resume(made[i]) end
        for i = 1, %d do resume(made[i]) end
        return 0
    end)";

void ThreadStartResume(benchmark::State &state) {
    ScriptManager::Initialize();
    lua_State *L = ScriptManager::GetLuaState();
    char source[512];
    std::snprintf(source, sizeof source, kThreadStarts, kThreads);
    const int starts = Compile(L, source);
    std::snprintf(source, sizeof source, kPlainCoroutines, kThreads, kThreads, kThreads);
    const int plain = Compile(L, source);
    std::vector<ScriptObject *> threads;
    threads.reserve(kThreads);
    double engineSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        const double at = ThreadSeconds();
        if (!Run(L, starts))
            state.SkipWithError("the thread starts failed");
        // Each thread resumed past its yield, then once more, when it is found dead and ends.
        for (int round = 0; round < 2; ++round) {
            threads.clear();
            for (ScriptObject *thread = ScriptThreads::List().mpHead; thread; thread = thread->mpNext)
                threads.push_back(thread);
            for (ScriptObject *thread : threads)
                ScriptThreads::Resume(thread);
        }
        const double middle = ThreadSeconds();
        engineSeconds += middle - at;
        if (ScriptThreads::List().mpHead)
            state.SkipWithError("a thread did not end");
        if (!Run(L, plain))
            state.SkipWithError("the plain coroutines failed");
        plainSeconds += ThreadSeconds() - middle;
        // The collection the engine runs after its calls into Lua is no part of either figure.
        state.PauseTiming();
        lua_gc(L, LUA_GCCOLLECT, 0);
        state.ResumeTiming();
    }
    ScriptManager::Shutdown();
    const double runs = static_cast<double>(state.iterations()) * kThreads / 1e9;
    bench::Report(state, "ns per thread", engineSeconds / runs,
                  {{"plain Lua coroutines", plainSeconds / runs}},
                  "a record, a table and a protected call per thread");
}
BENCHMARK(ThreadStartResume)->Unit(benchmark::kMillisecond);

constexpr int kLoopSteps = 10000000;

const char *const kPureLoop = R"(
    return function()
        local sum, x = 0, 1
        for i = 1, %d do x = x * 3 %% 7 sum = sum + x end
        return sum
    end)";

void PureLuaLoop(benchmark::State &state) {
    ScriptManager::Initialize();
    lua_State *L = ScriptManager::GetLuaState();
    lua_State *bare = luaL_newstate();
    char source[256];
    std::snprintf(source, sizeof source, kPureLoop, kLoopSteps);
    TimedSide engine{L, Compile(L, source), "the loop failed on the engine's state"};
    TimedSide plain{bare, Compile(bare, source), "the loop failed on the bare state"};
    RunInTurn(state, engine, plain);
    lua_close(bare);
    ScriptManager::Shutdown();
    const double steps = static_cast<double>(state.iterations()) * kLoopSteps / 1e9;
    bench::Report(state, "ns per loop step", engine.seconds / steps,
                  {{"a state without the guard's hook", plain.seconds / steps}});
}
BENCHMARK(PureLuaLoop)->Unit(benchmark::kMillisecond);

constexpr int kFrames = 10000000;

// What the guard costs a frame and a script resume: its NewFrame, against a bare counter.
void GuardNewFrame(benchmark::State &state) {
    static volatile uint32_t sCounter = 0;
    double guardSeconds = 0.0, counterSeconds = 0.0;
    for (auto _ : state) {
        const double at = ThreadSeconds();
        for (int i = 0; i < kFrames; ++i)
            ScriptGuard::NewFrame();
        const double middle = ThreadSeconds();
        guardSeconds += middle - at;
        for (int i = 0; i < kFrames; ++i)
            sCounter = sCounter + 1;
        counterSeconds += ThreadSeconds() - middle;
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames / 1e9;
    bench::Report(state, "ns per NewFrame", guardSeconds / frames, {{"a counter's increment", counterSeconds / frames}});
}
BENCHMARK(GuardNewFrame)->Unit(benchmark::kMillisecond);

} // namespace
