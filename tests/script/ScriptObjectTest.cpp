#include "meta/MetaHelpers.h"
#include "meta/PerformMetaOperation.h"
#include "script/ScriptObjectRegistry.h"
#include "tests/script/ScriptTestSupport.h"

namespace {

// An engine object that counts the script locks held on it.
template <uint32_t kFlags>
struct Lockable {
    int mLocks = 0;

    static void Lock(void *object, const MetaClassDescription *, const MetaMemberDescription *, void *) {
        ++static_cast<Lockable *>(object)->mLocks;
    }
    static void Unlock(void *object, const MetaClassDescription *, const MetaMemberDescription *, void *) {
        --static_cast<Lockable *>(object)->mLocks;
    }
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Lockable>([](MetaClassDescription &description) {
            description.mFlags |= kFlags;
            static MetaOperationDescription lock, unlock;
            MetaHelpers::InstallOperation(description, lock, MetaOp_ScriptLockID, &Lock);
            MetaHelpers::InstallOperation(description, unlock, MetaOp_ScriptUnlockID, &Unlock);
        });
    }
    static MetaClassDescription *Class() { return MetaClassDescription_Typed<Lockable>::GetMetaClassDescription(); }
};
using Engine = Lockable<0>;
using ScriptOwned = Lockable<MetaClassDescription::kScriptOwned>;

class ScriptObjectTest : public ScriptTest {
protected:
    // Makes the object's table the global of that name.
    static void Expose(ScriptObject *record, const char *name) {
        record->PushTable(ScriptManager::GetLuaState());
        lua_setglobal(ScriptManager::GetLuaState(), name);
    }
    static ScriptObject *ObjectOf(const char *global) {
        lua_State *L = ScriptManager::GetLuaState();
        lua_getglobal(L, global);
        ScriptObject *record = ScriptManager::GetScriptObject(L, -1);
        lua_pop(L, 1);
        return record;
    }
};

TEST_F(ScriptObjectTest, OneRecordAndOneTablePerEngineObject) {
    Engine object;
    ScriptObject *record = ScriptManager::GetOrCreateScriptObject(&object, Engine::Class());
    EXPECT_EQ(ScriptManager::GetOrCreateScriptObject(&object, Engine::Class()), record);
    EXPECT_EQ(object.mLocks, 1);
    Expose(record, "a");
    Expose(ScriptManager::GetOrCreateScriptObject(&object, Engine::Class()), "b");
    EXPECT_EQ(Run("rawequal(a, b)"), Lines({"true"}));
    EXPECT_EQ(ObjectOf("a"), record);

    ScriptManager::DeleteScriptObject(record);
    EXPECT_EQ(object.mLocks, 0);
    EXPECT_EQ(ScriptManager::FindScriptObject(&object), nullptr);
    // The table a script still holds now reads as no object.
    EXPECT_EQ(ObjectOf("a"), nullptr);
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(ScriptObjectTest, ARecordHandedToLuaLeavesTheMapAndGoesWithItsTable) {
    Engine object;
    ScriptObject *record = ScriptManager::GetOrCreateScriptObject(&object, Engine::Class());
    Expose(record, "held");
    ScriptManager::TransferToLua(record);
    EXPECT_EQ(ScriptManager::FindScriptObject(&object), nullptr);
    ScriptObject *second = ScriptManager::GetOrCreateScriptObject(&object, Engine::Class());
    EXPECT_NE(second, record);
    Expose(second, "other");
    EXPECT_EQ(Run("rawequal(held, other)"), Lines({"false"}));
    EXPECT_EQ(object.mLocks, 2);

    ScriptManager::CollectGarbage();
    EXPECT_EQ(ObjectOf("held"), record);
    Run("held = nil");
    ScriptManager::CollectGarbage();
    EXPECT_EQ(object.mLocks, 1);
    EXPECT_FALSE(ScriptObjectRegistry::IsLive(record));

    // The object ends with this test: its remaining record goes first, or the shutdown would
    // unlock an object that no longer exists.
    ScriptManager::DeleteScriptObject(second);
    EXPECT_EQ(object.mLocks, 0);
    EXPECT_EQ(ScriptManager::FindScriptObject(&object), nullptr);
}

TEST_F(ScriptObjectTest, AClassFlaggedScriptOwnedPassesToLuaAtItsFirstPush) {
    ScriptOwned rule;
    ScriptObject *record = ScriptManager::GetOrCreateScriptObject(&rule, ScriptOwned::Class());
    EXPECT_FALSE(record->mbOwnedByLua);
    Expose(record, "rule");
    EXPECT_TRUE(record->mbOwnedByLua);
    EXPECT_EQ(ScriptManager::FindScriptObject(&rule), nullptr);
    Run("rule = nil");
    ScriptManager::CollectGarbage();
    EXPECT_EQ(rule.mLocks, 0);
}

TEST_F(ScriptObjectTest, ASecondRecordForAnObjectRetiresTheFirst) {
    Engine object;
    ScriptObject *first = ScriptManager::GetOrCreateScriptObject(&object, Engine::Class());
    Expose(first, "first");
    ScriptObject *second = ScriptManager::CreateScriptObject(&object, Engine::Class());
    EXPECT_EQ(ScriptManager::FindScriptObject(&object), second);
    // The first gave back its lock and its registry reference; its table reads as no object.
    EXPECT_EQ(object.mLocks, 1);
    EXPECT_EQ(ObjectOf("first"), first);
    EXPECT_EQ(first->mpObject, nullptr);
    Run("first = nil");
    ScriptManager::CollectGarbage();
    EXPECT_FALSE(ScriptObjectRegistry::IsLive(first));

    ScriptManager::DestroyAllObjects();
    EXPECT_EQ(object.mLocks, 0);
    EXPECT_TRUE(ScriptObjectRegistry::Live().empty());
}

TEST_F(ScriptObjectTest, TablesReadBackOnlyAsTheirOwnRecords) {
    Engine object;
    Expose(ScriptManager::GetOrCreateScriptObject(&object, Engine::Class()), "real");
    lua_State *L = ScriptManager::GetLuaState();
    const char *const cases[][2] = {
        {"nil", nullptr},
        {"true", "Console: Parameter is not a valid Quorvane object! (no table)"},
        {"{}", "Console: Parameter is not a valid Quorvane object! (no script object)"},
        {"{__ScriptObject = 5}",
         "Console: Parameter is not a valid Quorvane object! (script object not userdata)"},
        // A userdata that is no record's own (a file handle, the field copied elsewhere) is none.
        {"{__ScriptObject = io.stdout}", nullptr},
        {"{__ScriptObject = tiny}", nullptr},
    };
    // A userdata of no size (scripts have no newproxy to make one).
    lua_newuserdata(L, 0);
    lua_setglobal(L, "tiny");
    for (const auto &[value, line] : cases) {
        Run((std::string("probe = ") + value).c_str());
        lua_getglobal(L, "probe");
        const int top = lua_gettop(L);
        EXPECT_EQ(ScriptManager::GetScriptObject(L, -1), nullptr) << value;
        EXPECT_EQ(lua_gettop(L), top);
        lua_settop(L, 0);
        EXPECT_EQ(Take("ScriptError"), line ? Lines({line}) : Lines()) << value;
    }
    // The collector of a Lua-owned record cannot be turned on a record it does not own.
    Engine other;
    ScriptObject *owned = ScriptManager::GetOrCreateScriptObject(&other, Engine::Class());
    Expose(owned, "owned");
    ScriptManager::TransferToLua(owned);
    // No script reaches the collector: its metatable is closed.
    EXPECT_EQ(Run("type(getmetatable(owned.__ScriptObject)), owned.__gc"), Lines({"string", "nil"}));
    lua_pushcfunction(L, &ScriptObject::LuaCollect);
    lua_setglobal(L, "collect");
    Run("collect(real.__ScriptObject)");
    Run("collect(42)");
    EXPECT_EQ(ScriptManager::FindScriptObject(&object)->mpObject, &object);
    EXPECT_EQ(object.mLocks, 1);

    // Both objects end with this test: their records go first, or the shutdown would unlock
    // objects that no longer exist.
    ScriptManager::DeleteScriptObject(ScriptManager::FindScriptObject(&object));
    Run("owned = nil");
    ScriptManager::CollectGarbage();
    EXPECT_EQ(object.mLocks, 0);
    EXPECT_EQ(other.mLocks, 0);
}

TEST_F(ScriptObjectTest, WhatAScriptDoesToARecordsTableLeavesTheRecordSound) {
    // Each takes the userdata out of the table's reach or tries to give it a finalizer of its own;
    // the records outlive a collection, then end, under the address sanitizer's eye.
    const char *const scripts[] = {
        "t.__ScriptObject = nil",
        "setmetatable(t, {__mode = 'v'})",
        "t.__gc = function() while true do end end setmetatable(t, {__gc = t.__gc})",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        Engine engine, owned;
        ScriptObject *kept = ScriptManager::GetOrCreateScriptObject(&engine, Engine::Class());
        Expose(kept, "t");
        Run(script);
        Run("t = nil");
        ScriptObject *given = ScriptManager::GetOrCreateScriptObject(&owned, Engine::Class());
        Expose(given, "t");
        ScriptManager::TransferToLua(given);
        Run(script);
        ScriptManager::CollectGarbage();
        EXPECT_EQ(ScriptManager::FindScriptObject(&engine), kept);
        EXPECT_EQ(Take("ScriptError"), Lines());
        ScriptManager::DeleteScriptObject(kept);
        Run("t = nil");
        ScriptManager::CollectGarbage();
        EXPECT_EQ(engine.mLocks, 0);
        EXPECT_EQ(owned.mLocks, 0);
    }
}

TEST_F(ScriptObjectTest, ARebuiltStateTakesEveryRecordAlong) {
    Engine object, owned;
    ScriptManager::GetOrCreateScriptObject(&object, Engine::Class());
    ScriptObject *lua = ScriptManager::GetOrCreateScriptObject(&owned, Engine::Class());
    Expose(lua, "keep");
    ScriptManager::TransferToLua(lua);
    Run("function f() while true do TestYield() end end");
    ScriptManager::ExecuteCommand("f()");
    ScriptManager::Initialize();
    EXPECT_EQ(object.mLocks, 0);
    EXPECT_EQ(owned.mLocks, 0);
    EXPECT_EQ(ScriptManager::GetThreads().mCount, 0);
    EXPECT_TRUE(ScriptObjectRegistry::Live().empty());
}

} // namespace
