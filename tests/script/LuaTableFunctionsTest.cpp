// The engine's table.sort, table.insert, table.remove and table.concat against Lua 5.1's own, run
// on a bare state of Lua's libraries in the same test: the same results, the same comparisons in
// the same order and the same errors; and the quadratic input of the median-of-three quicksort, an
// insert far below a table's end, a remove that shifts a sparse table's billion-long length or a
// concat of a long range is ended by the script guard.
#include "script/LuaTableFunctions.h"

#include <string>
#include <utility>
#include <vector>

#include "script/ScriptGuard.h"
#include "tests/script/ScriptTestSupport.h"

namespace {

// Shown(t): a table's values joined by " "; Logged(): an order function that writes each
// comparison it is asked into Log before it answers a < b.
constexpr const char *kSortHelpers = R"(
    function Shown(t)
        local out = {}
        for i = 1, #t do out[i] = tostring(t[i]) end
        return table.concat(out, ' ')
    end
    function Logged()
        Log = {}
        return function(a, b)
            Log[#Log + 1] = tostring(a) .. '<' .. tostring(b)
            return a < b
        end
    end
    function Random(n, seed)
        local t, x = {}, seed
        for i = 1, n do x = (x * 1103515245 + 12345) % 2147483648 t[i] = x % 1000 end
        return t
    end
    Item = {__lt = function(a, b) return a.v < b.v end, __tostring = function(a) return 'i' .. a.v end}
)";

// A chunk's results (or its error) as "ok|text" or "error|text", on the state.
std::string SortResult(lua_State *L, const std::string &body) {
    ScriptGuard::NewFrame();
    const std::string chunk = "local ok, r = pcall(function() " + body + " end) return tostring(ok) .. '|' .. tostring(r)";
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=case") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string error = std::string("failed: ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
}

const char *const kTableCases[] = {
    // Results, with and without an order function.
    "local t = {} table.sort(t) return Shown(t)", "local t = {4} table.sort(t) return Shown(t)",
    "local t = {2, 1} table.sort(t) return Shown(t)", "local t = {3, 1, 2} table.sort(t) return Shown(t)",
    "local t = {5, 3, 8, 1, 9, 2, 7, 4, 6} table.sort(t) return Shown(t)",
    "local t = {'pear', 'apple', 'fig', 'Apple', ''} table.sort(t) return Shown(t)",
    "local t = Random(50, 7) table.sort(t, function(a, b) return a > b end) return Shown(t)",
    "local t = {1, 2, 3} table.sort(t, nil) return Shown(t)",
    "local t = {3, 1, 2, n = 1} table.sort(t) return Shown(t)",
    "local t = {} for i = 1, 9 do t[i] = setmetatable({v = (i * 7) % 10}, Item) end table.sort(t) return Shown(t)",
    // Every comparison, in order: random, sorted, reversed, equal and few distinct values.
    "local t = Random(200, 1) table.sort(t, Logged()) return #Log .. ':' .. table.concat(Log, ',')",
    "local t = {} for i = 1, 100 do t[i] = i end table.sort(t, Logged()) return table.concat(Log, ',')",
    "local t = {} for i = 1, 100 do t[i] = -i end table.sort(t, Logged()) return table.concat(Log, ',')",
    "local t = {} for i = 1, 60 do t[i] = 5 end table.sort(t, Logged()) return table.concat(Log, ',')",
    "local t = {} for i = 1, 80 do t[i] = i % 3 end table.sort(t, Logged()) return table.concat(Log, ',')",
    // Errors, and what the table holds after them.
    "table.sort()", "table.sort(5)", "table.sort({}, 5)", "table.sort({2, 1}, false)",
    "table.sort({1, 'x'})", "table.sort({{}, {}})", "table.sort({3, 1, 2}, function(a, b) error('mine') end)",
    "table.sort({3, 1, 2}, function(a, b) error(42) end)",
    "local t = Random(30, 3) table.sort(t, function() return true end) return Shown(t)",
    "local t = Random(30, 3) pcall(table.sort, t, function() return true end) return Shown(t)",
    ("local t = Random(30, 5) pcall(table.sort, t, function(a, b) if a == 5 then error('x') end return a < b end) "
     "return Shown(t)"),
    "local t = {5, 1, 4} table.sort(t, function(a, b) return 1 end) return Shown(t)",
    "local t = {3, 2, 1, 'a', 5} pcall(table.sort, t) return Shown(t)",
    // table.insert: at the end, within, past the end, below the start; and its errors.
    "local t = {1, 2, 3} table.insert(t, 'x') return Shown(t)", "local t = {1, 2, 3} table.insert(t, 1, 0) return Shown(t)",
    "local t = {1, 2, 3} table.insert(t, 2.7, 9) return Shown(t)",
    "local t = {1, 2, 3} table.insert(t, 6, 9) return tostring(t[4]) .. ' ' .. t[6]",
    "local t = {1, 2} table.insert(t, 0, 9) return t[0] .. ' ' .. Shown(t)",
    "local t = {1, 2} table.insert(t, -3, 9) return tostring(t[-3]) .. ' ' .. tostring(t[-2]) .. ' ' .. Shown(t)",
    "local t = {1, 2, n = 5} table.insert(t, 7) return Shown(t) .. ' ' .. t.n", "table.insert({})",
    "table.insert({}, 1, 2, 3)", "table.insert(nil, 1)", "table.insert({}, 'x', 1)",
    // table.remove: the last, the first, a fraction, nil as the position; outside the table nothing
    // (not even nil) comes back; and its errors.
    "local t = {1, 2, 3} return table.remove(t) .. ' ' .. Shown(t) .. ' ' .. #t",
    "local t = {1, 2, 3} return table.remove(t, 1) .. ' ' .. Shown(t) .. ' ' .. tostring(t[3])",
    "local t = {1, 2, 3} return table.remove(t, 2.9) .. ' ' .. Shown(t)",
    "local t = {'a', 'b'} return table.remove(t, nil) .. ' ' .. Shown(t)",
    "local t = {1, 2, 3} return select('#', table.remove(t, 4)) .. select('#', table.remove(t, 0)) .. Shown(t)",
    "local t = {[0] = 'z'} return select('#', table.remove(t)) .. tostring(t[0])",
    "local t = {1, 2, n = 5} table.remove(t) return Shown(t) .. ' ' .. t.n",
    "local t = {} for k = 0, 10 do t[2 ^ k] = k end return table.remove(t, 512) .. ' ' .. #t .. ' ' .. tostring(t[1023])",
    "table.remove()", "table.remove(5)", "table.remove({1}, 'x')", "table.remove({1}, {})",
    // table.concat: separators (a number, an embedded zero), ranges (partial, empty, fractional,
    // from zero or below), numbers as fields; and its errors, the separator's checked first.
    "return table.concat({})", "return table.concat({1, 'b', 2.5}, ', ')", "return table.concat({1, 2, 3}, 0)",
    "return #table.concat({'a', 'b'}, 'x\0y')", "return table.concat({'a', 'b', 'c'}, '-', 2)",
    "return table.concat({'a', 'b', 'c'}, '-', 2, 3)", "return '[' .. table.concat({'a', 'b'}, '-', 3, 2) .. ']'",
    "return table.concat({'a', 'b', 'c'}, '', 1.9, 2.9)", "return table.concat({[0] = 'z', 'a', [-1] = 'y'}, ',', -1)",
    "return table.concat({'a', 'b', n = 7, [4] = 'd'}, '')",
    "table.concat({'a', {}, 'c'})", "table.concat({'a'}, '', 1, 3)", "table.concat({}, ',', -2, -1)",
    "table.concat({true})", "table.concat()", "table.concat(5)", "table.concat({}, {})", "table.concat(5, {})",
    "table.concat({'a'}, nil, 'x')", "table.concat({'a'}, '', 1, 'y')",
};

class LuaTableFunctionsTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        mOracle = luaL_newstate();
        luaL_openlibs(mOracle);
        ASSERT_EQ(luaL_dostring(mOracle, kSortHelpers), 0);
        ASSERT_EQ(luaL_dostring(L(), kSortHelpers), 0);
    }
    void TearDown() override {
        lua_close(mOracle);
        ScriptTest::TearDown();
    }

    lua_State *mOracle = nullptr;
};

// The values (1 to n, at positions 1 to n) on which a median-of-three quicksort that compares as
// Lua 5.1's does makes about n^2/4 comparisons: the sort is run once over item numbers with an
// adversary that fixes an item's value only when a comparison needs it, always so that the pivot
// is nearly the least of its range; the values it fixed are then the input.
std::vector<int> QuadraticInput(int n) {
    std::vector<int> value(n + 1, n + 1), items(n + 1);
    int fixed = 0, candidate = 0;
    auto less = [&](int a, int b) {
        if (value[a] > n && value[b] > n)
            value[a == candidate ? a : b] = ++fixed;
        if (value[a] > n)
            candidate = a;
        else if (value[b] > n)
            candidate = b;
        return value[a] < value[b];
    };
    for (int i = 1; i <= n; ++i)
        items[i] = i;
    auto sort = [&](auto &self, int low, int high) -> void {
        while (low < high) {
            if (less(items[high], items[low]))
                std::swap(items[low], items[high]);
            if (high - low == 1)
                break;
            int i = (low + high) / 2;
            if (less(items[i], items[low]))
                std::swap(items[i], items[low]);
            else if (less(items[high], items[i]))
                std::swap(items[i], items[high]);
            if (high - low == 2)
                break;
            const int pivot = items[i];
            std::swap(items[i], items[high - 1]);
            int j = high - 1;
            i = low;
            for (;;) {
                while (less(items[++i], pivot)) {
                }
                while (less(pivot, items[--j])) {
                }
                if (j < i)
                    break;
                std::swap(items[i], items[j]);
            }
            std::swap(items[high - 1], items[i]);
            if (i - low < high - i) {
                j = low;
                i = i - 1;
                low = i + 2;
            } else {
                j = i + 1;
                i = high;
                high = j - 2;
            }
            self(self, j, i);
        }
    };
    sort(sort, 1, n);
    // The values never fixed are larger than every fixed one, in any order among themselves.
    for (int i = 1; i <= n; ++i)
        if (value[i] > n)
            value[i] = ++fixed;
    value.erase(value.begin());
    return value;
}

// Sets the global Quadratic on the state to a table of the values.
void SetQuadratic(lua_State *L, const std::vector<int> &values) {
    lua_newtable(L);
    for (size_t i = 0; i < values.size(); ++i) {
        lua_pushinteger(L, values[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, "Quadratic");
}

} // namespace

TEST_F(LuaTableFunctionsTest, EveryCaseGivesWhatLuasOwnFunctionsGive) {
    lua_getglobal(L(), "table");
    lua_getfield(L(), -1, "sort");
    EXPECT_EQ(lua_tocfunction(L(), -1), &LuaTableFunctions::Sort);
    lua_getfield(L(), -2, "insert");
    EXPECT_EQ(lua_tocfunction(L(), -1), &LuaTableFunctions::Insert);
    lua_getfield(L(), -3, "remove");
    EXPECT_EQ(lua_tocfunction(L(), -1), &LuaTableFunctions::Remove);
    lua_getfield(L(), -4, "concat");
    EXPECT_EQ(lua_tocfunction(L(), -1), &LuaTableFunctions::Concat);
    lua_pop(L(), 5);
    for (const char *body : kTableCases) {
        SCOPED_TRACE(body);
        const std::string expected = SortResult(mOracle, body);
        EXPECT_EQ(SortResult(L(), body), expected);
    }
}

TEST_F(LuaTableFunctionsTest, TheQuadraticInputCostsLuasOwnSortAsManyComparisonsAsTheEngines) {
    const std::vector<int> values = QuadraticInput(400);
    const char *const body = "local t = {} for i = 1, #Quadratic do t[i] = Quadratic[i] end "
                             "table.sort(t, Logged()) return #Log .. ' ' .. Shown(t):sub(1, 20)";
    SetQuadratic(mOracle, values);
    SetQuadratic(L(), values);
    const std::string expected = SortResult(mOracle, body);
    EXPECT_EQ(SortResult(L(), body), expected);
    // Far more than n log n: the worst case.
    EXPECT_GT(std::stoi(expected.substr(expected.find('|') + 1)), 400 * 400 / 5) << expected;
}

TEST_F(LuaTableFunctionsTest, AQuadraticSortWithOrWithoutAnOrderFunctionIsUnwoundByAQuitAtTheGuardsFirstLook) {
    // The chunk runs too few instructions for the guard's hook to see the quit before the sort
    // begins, and the sort's own comparisons are the only way the guard looks in.
    const std::vector<int> values = QuadraticInput(600);
    const char *const calls[] = {
        "table.sort(Quadratic) Sorted = true",
        "table.sort(Quadratic, function(a, b) return a < b end) Sorted = true",
        "table.sort(Quadratic, Less) Sorted = true",
    };
    lua_pushcfunction(L(), [](lua_State *L) -> int {
        lua_pushboolean(L, lua_lessthan(L, 1, 2));
        return 1;
    });
    lua_setglobal(L(), "Less");
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        SetQuadratic(L(), values);
        ScriptGuard::Quit();
        Run(call);
        EXPECT_EQ(Take("ScriptError"), Lines());
        ScriptGuard::Reset();
        EXPECT_EQ(Run("return Sorted"), Lines({"nil"}));
        // Left as it was but for the few comparisons before the look.
        EXPECT_EQ(Run("local n = 0 for i = 1, #Quadratic - 1 do if Quadratic[i] > Quadratic[i + 1] then n = n + 1 end end "
                      "return n > 100"),
                  Lines({"true"}));
        // Once the game goes on, the same sort ends.
        EXPECT_EQ(Run(call), Lines());
        EXPECT_EQ(Run("return Sorted, Quadratic[1], Quadratic[600]"), Lines({"true", "1", "600"}));
        Run("Sorted = nil");
    }
}

TEST_F(LuaTableFunctionsTest, AnInsertFarBelowTheTablesEndIsUnwoundByAQuitWithinItsMoves) {
    // Two billion moves of nothing: no instruction runs and nothing is allocated until it ends.
    ScriptGuard::Quit();
    Run("table.insert({}, -2^31 + 1, 1) Inserted = true");
    ScriptGuard::Reset();
    EXPECT_EQ(Run("return Inserted"), Lines({"nil"}));
    EXPECT_EQ(Take("ScriptError"), Lines());
    // The same, nearer, ends.
    EXPECT_EQ(Run("local t = {} table.insert(t, -100000, 1) return t[-100000], Inserted"), Lines({"1", "nil"}));
}

TEST_F(LuaTableFunctionsTest, ARemoveOverALongTableOrAConcatOfALongRangeIsUnwoundByAQuitWithinItsSteps) {
    // Thirty keys put from the top down (the small ones come after the last rehash, so that all
    // stay in the hash part) make a length of 2^29, which a remove at 1 would shift half a billion
    // times; the concat's fields are real. Each table is made before the quit, so the call's own
    // steps are the only way the guard looks in.
    const struct {
        const char *table;
        const char *call;
        const char *nearer;
        const char *result; // what the nearer calls give, as far as it is known beforehand
    } cases[] = {
        {"T = {} for k = 29, 0, -1 do T[2 ^ k] = k end", "Done = table.remove(T, 1)",
         ("local t = {} for k = 20, 0, -1 do t[2 ^ k] = k end local n = #t local r = table.remove(t, 1) "
          "return n .. ' ' .. r .. ' ' .. tostring(t[2 ^ 20 - 1]) .. ' ' .. tostring(t[2 ^ 20])"),
         "true|1048576 0 20 nil"},
        {"T = {} for i = 1, 200000 do T[i] = 'x' end", "Done = table.concat(T, ',')",
         "return #table.concat(T, ',') .. ' ' .. #table.concat(T, '', 5, 100004)", "true|399999 100000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        Run(c.table);
        EXPECT_EQ(Run("Done = nil return #T > 100000"), Lines({"true"}));
        ScriptGuard::Quit();
        Run(c.call);
        ScriptGuard::Reset();
        EXPECT_EQ(Run("return Done"), Lines({"nil"}));
        EXPECT_EQ(Take("ScriptError"), Lines());
        // Once the game goes on, the same calls end.
        const std::string expected = SortResult(mOracle, std::string(c.table) + " " + c.nearer);
        EXPECT_EQ(SortResult(L(), std::string(c.table) + " " + c.nearer), expected);
        EXPECT_EQ(expected.rfind(c.result, 0), 0u) << expected;
        Run("T = nil");
    }
}
