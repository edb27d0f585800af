/*
 * Checks the property-set callback that starts a Lua function when a key changes. Setting a key
 * leaves its callbacks pending, and CallPendingCallbacks runs them, so a change has no visible
 * effect before that call. The callback keeps a reference to the function taken in SetLuaFunction,
 * which binds it to the function and the Lua state of that moment.
 */
#include "script/LUAPropertyKeyCallback.h"

#include "resource/PropertySet.h"
#include "script/ScriptSandbox.h"
#include "tests/script/ScriptTestSupport.h"

namespace {

class LUAPropertyKeyCallbackTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        mProps.SetKeyValue("door", String("closed"));
        // Flushes the change made by creating the key, so that it cannot reach a callback added
        // later by a test.
        PropertySet::CallPendingCallbacks();
    }
    LUAPropertyKeyCallback *Watch(const char *function, const char *key = "door") {
        auto *callback = new LUAPropertyKeyCallback();
        callback->SetLuaFunction(function);
        callback->mKeyName = key;
        callback->mpOwner = &mProps;
        callback->mpKeyType = mProps.GetKeyMetaClassDescription(key);
        mProps.AddCallback(key, callback);
        return callback;
    }

    PropertySet mProps;
};

TEST_F(LUAPropertyKeyCallbackTest, AChangedKeyStartsTheCapturedFunctionWithNameAndValue) {
    Run("function OnDoor(key, value) print(key, value) TestYield() print('later') end");
    Watch("OnDoor");
    Run("function OnDoor() print('redefined') end");
    mProps.SetKeyValue("door", String("ajar"));
    // Two changes before the flush lead to one call with the latest value, so "ajar" is not
    // printed.
    mProps.SetKeyValue("door", String("open"));
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(Take("ScriptOutput"), Lines({"door", "open"}));
    // TestYield suspended the function after its first print; this update resumes it.
    ScriptManager::Update(0.1f);
    EXPECT_EQ(Take("ScriptOutput"), Lines({"later"}));
}

TEST_F(LUAPropertyKeyCallbackTest, IdentityIsTheFunctionNameAlone) {
    LUAPropertyKeyCallback a, b, c;
    a.SetLuaFunction("OnDoor");
    b.SetLuaFunction("OnDoor");
    b.mKeyName = "other";
    c.SetLuaFunction("OnWindow");
    EXPECT_TRUE(a.GetID() == b.GetID());
    EXPECT_FALSE(a.GetID() == c.GetID());
    EXPECT_EQ(a.mType, 17);
    // A function the state does not hold gives no reference, and a call does nothing.
    EXPECT_EQ(a.mLuaRef, -1);
    a.Call(nullptr, nullptr);
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(LUAPropertyKeyCallbackTest, ACallbackOfAnEarlierStateStaysSilent) {
    // The registry is filled through the author's whole debug library.
    ScriptSandbox::SetWholeDebugLibrary(true);
    Write("game.lua", "function OnDoor(key, value) print('old state') end\n");
    ASSERT_TRUE(ScriptManager::DoLoad("game.lua"));
    Watch("OnDoor");
    Write("game.lua", "function OnDoor(key, value) print('new state') end\n"
                      "filler = {} for i = 1, 50 do filler[i] = function() print('wrong function') end end\n");
    ASSERT_TRUE(ScriptManager::DoLoad("game.lua"));
    // Puts printing functions into fifty further registry slots of the new state, where a
    // reference number kept from the old state could name one of them.
    Run("for i = 1, 50 do debug.getregistry()[#debug.getregistry() + 1] = filler[i] end");
    mProps.SetKeyValue("door", String("open"));
    PropertySet::CallPendingCallbacks();
    EXPECT_TRUE(Take("ScriptOutput").empty());
    EXPECT_TRUE(Take("ScriptError").empty());
}

} // namespace
