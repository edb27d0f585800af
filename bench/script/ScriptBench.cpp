// The script layer from Lua's side, each against plain Lua in the same iterations:
// - a native function registered the engine's way (its record, the argument-count check, the
//   number conversion, the result check) called 1,000,000 times from a Lua loop, against a bare
//   lua_CFunction doing the same work in the same state;
// - allocation-heavy Lua (tables, strings, closures made and dropped) on the engine's state, whose
//   blocks go through the tracking allocator, against the same code on a state of Lua's own allocator.
// Figures are nanoseconds per call and milliseconds per run, CPU time of the benchmark thread.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>

#include "bench/Report.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"

LUA_SCRIPT_FUNCTION(LuaMisc, BenchAdd, "float BenchAdd(a,b)", "The sum of two numbers, for the benchmarks.");

static int luaBenchAdd(lua_State *L) {
    LuaCallFrame frame(L, sBenchAddReg);
    if (!frame.Expect(2))
        return 0;
    const float sum = static_cast<float>(lua_tonumber(L, 1)) + static_cast<float>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    lua_pushnumber(L, sum);
    return frame.Return(1);
}

namespace {

constexpr int kCalls = 1000000;

// The same work with nothing of the engine around it.
int BareAdd(lua_State *L) {
    if (lua_gettop(L) != 2)
        return 0;
    const float sum = static_cast<float>(lua_tonumber(L, 1)) + static_cast<float>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    lua_pushnumber(L, sum);
    return 1;
}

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
    const int engine = Compile(L, source);
    std::snprintf(source, sizeof source, kCallLoop, "BareAdd", kCalls);
    const int bare = Compile(L, source);
    double engineSeconds = 0.0, bareSeconds = 0.0;
    for (auto _ : state) {
        double at = ThreadSeconds();
        if (!Run(L, engine))
            state.SkipWithError("the registered function failed");
        const double middle = ThreadSeconds();
        engineSeconds += middle - at;
        if (!Run(L, bare))
            state.SkipWithError("the bare function failed");
        bareSeconds += ThreadSeconds() - middle;
    }
    ScriptManager::Shutdown();
    const double calls = static_cast<double>(state.iterations()) * kCalls / 1e9;
    bench::Report(state, "ns per call", engineSeconds / calls, {{"bare lua_CFunction", bareSeconds / calls}});
}
BENCHMARK(NativeCall)->Unit(benchmark::kMillisecond);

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
    ScriptManager::Initialize();
    lua_State *engineState = ScriptManager::GetLuaState();
    lua_State *plainState = luaL_newstate();
    luaL_openlibs(plainState);
    const int engine = Compile(engineState, kAllocating);
    const int plain = Compile(plainState, kAllocating);
    double engineSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        double at = ThreadSeconds();
        if (!Run(engineState, engine))
            state.SkipWithError("the engine's state failed");
        const double middle = ThreadSeconds();
        engineSeconds += middle - at;
        if (!Run(plainState, plain))
            state.SkipWithError("the plain state failed");
        plainSeconds += ThreadSeconds() - middle;
    }
    lua_close(plainState);
    ScriptManager::Shutdown();
    const double runs = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, "ms per 40,000 tables", engineSeconds / runs,
                  {{"plain Lua state", plainSeconds / runs}}, "guard words, fill patterns, a record per block");
}
BENCHMARK(ScriptAllocation)->Unit(benchmark::kMillisecond);

} // namespace
