/*
 * Checks how values pass between property sets and Lua. The fixture fills one set with keys of
 * several types, gives it a parent and publishes it as the global p; tests then read or assign its
 * keys in command texts and look at the C++ side with Key. Later tests push single values by their
 * class and reach the same set through an agent's table. The set keeps one Lua table, whichever
 * way a script comes to it.
 */
#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Vector3.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "tests/script/ScriptTestSupport.h"

namespace {

// Its address also serves as the agentClass hook, so it takes no arguments.
template <class T> MetaClassDescription *ValueClassOf() {
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

// A script enumeration: its first member is its current text.
struct TestEnum {
    String mCurValue;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<TestEnum>([](MetaClassDescription &description) {
            description.mFlags |= MetaClassDescription::kScriptEnum;
            static MetaHelpers::MemberStorage<String> current;
            MetaHelpers::AddMember(description, current, "mCurValue", MetaHelpers::MemberOffset<TestEnum>(&TestEnum::mCurValue));
        });
    }
};

struct FakeAgent {};
// Lives outside the test because the agentProperties lambda captures nothing.
CachedObjInterface *gAgentProperties = nullptr;

class ScriptValuesTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The C++ type of a value fixes the type of its key, and assignments from Lua convert to
        // that, hence String and d_bool in place of plain literals.
        mProps.SetKeyValue("f", 0.5f);
        mProps.SetKeyValue("i", 7);
        mProps.SetKeyValue("s", String("text"));
        mProps.SetKeyValue("b", d_bool(false));
        mProps.SetKeyValue("v", Vector3(1, 2, 3));
        mProps.SetKeyValue("c", Color(1, 1, 1, 1));
        mProps.SetKeyValue("h", Handle<PropertySet>());
        mParent.SetKeyValue("inherited", 3);
        mProps.AddParent(mParentHandle);
        Expose(mHandle.GetHandleObjectInfo(), "p");
    }

    static void Expose(CachedObjInterface *record, const char *name) {
        // The table is made for the handle's record, not for the PropertySet, so that p is the
        // same table that pushing a handle to the set gives.
        ScriptManager::GetOrCreateScriptObject(record, ValueClassOf<CachedObjInterface>())->PushTable(L());
        lua_setglobal(L(), name);
    }
    template <class T>
    T Key(const char *name) {
        // A missing key reads as T(), so an expected zero alone does not show that the key exists.
        const T *value = mProps.GetKeyValue<T>(name, false);
        return value ? *value : T();
    }

    // A parent outlives its children.
    PropertySet mParent;
    PropertySet mProps;
    Handle<PropertySet> mParentHandle{&mParent, "parent.prop", 0};
    Handle<PropertySet> mHandle{&mProps, "props.prop", 0};
};

TEST_F(ScriptValuesTest, KeysReadAsLuaValues) {
    EXPECT_EQ(Run("p.f, p.i, p.s, p.b, p.inherited"), Lines({"0.5", "7", "text", "false", "3"}));
    EXPECT_EQ(Run("p.v.x, p.v.y, p.v.z, p.c.a, p.h"), Lines({"1", "2", "3", "1", "nil"}));
    EXPECT_TRUE(Take(nullptr).empty());
    EXPECT_EQ(Run("p.missing"), Lines({"nil"}));
    EXPECT_EQ(Take(nullptr), Lines({"return p.missing:1:Property Value Key \"missing\" was not found."}));
}

TEST_F(ScriptValuesTest, KeysTakeLuaValuesByTheirType) {
    // Fractions are cut toward zero: -2.9 below gives -2, where rounding down would give -3.
    Run("p.i = 2.9");
    EXPECT_EQ(Key<int>("i"), 2);
    Run("p.i = -2.9");
    EXPECT_EQ(Key<int>("i"), -2);
    Run("p.f = '1.5'");
    EXPECT_EQ(Key<float>("f"), 1.5f);
    // Numeric text is text for a String key; a number is not.
    Run("p.s = '12'");
    EXPECT_EQ(Key<String>("s"), "12");
    Run("p.s = 13");
    EXPECT_EQ(Key<String>("s"), "12");
    Run("p.b = true");
    EXPECT_TRUE(Key<d_bool>("b"));
    // Fields absent from the table become zero and do not keep their value: z was 3 here, and the
    // alpha of the color below was 1.
    Run("p.v = {x = 4, y = 5}");
    EXPECT_EQ(Key<Vector3>("v").z, 0.0f);
    EXPECT_EQ(Key<Vector3>("v").y, 5.0f);
    Run("p.c = {r = 0.5}");
    EXPECT_EQ(Key<Color>("c").r, 0.5f);
    EXPECT_EQ(Key<Color>("c").a, 0.0f);
    // A string sets a key of any type through its text; an inherited key becomes the set's own.
    Run("p.inherited = '9'");
    EXPECT_EQ(Key<int>("inherited"), 9);
    EXPECT_EQ(*mParent.GetKeyValue<int>("inherited", false), 3);
    // A resource's table sets a handle, and is its name for a String key.
    Run("p.h = p p.s = p");
    EXPECT_EQ(Key<Handle<PropertySet>>("h").GetHandleObjectInfo(), mHandle.GetHandleObjectInfo());
    EXPECT_EQ(Key<String>("s"), "props.prop");
    EXPECT_TRUE(Take("ScriptError").empty());

    // The first failure does not stop the second assignment, and assigning to an unknown key
    // creates none.
    Run("p.i = {} p.missing = 1");
    EXPECT_EQ(Take("ScriptError"), Lines({"p.i = {} p.missing = 1:1 Property value not a supported type!",
                                          "Key \"missing\" not found in property set"}));
}

TEST_F(ScriptValuesTest, AnySetFromLuaIsMarkedChangedByScriptUnlessRuntime) {
    // Assigning nil leaves the value at 7 but still marks the set with 0x100.
    Run("p.i = nil");
    EXPECT_EQ(mProps.mPropertyFlags.mFlags & 0x100, 0x100);
    EXPECT_EQ(Key<int>("i"), 7);
    mProps.mPropertyFlags.mFlags = 0x10;
    Run("p.i = 1");
    // The flags are compared whole: with 0x10 present, the assignment adds no 0x100.
    EXPECT_EQ(mProps.mPropertyFlags.mFlags, 0x10);
}

TEST_F(ScriptValuesTest, TheMetatableOnAForeignTableReachesNothing) {
    EXPECT_EQ(Run("setmetatable({}, getmetatable(p)).i"), Lines({"nil"}));
    // The record in __ScriptObject decides which set is reached. With the metatable alone, reads
    // give nil and writes leave the set as it was.
    Run("local t = setmetatable({__ScriptObject = p.__ScriptObject}, getmetatable(p)) t.i = 5");
    EXPECT_EQ(Key<int>("i"), 5) << "a table holding the set's own record is that set";
    Run("setmetatable({}, getmetatable(p)).i = 6");
    EXPECT_EQ(Key<int>("i"), 5);
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(ScriptValuesTest, ValuesPushByTheirClass) {
    lua_State *L = ScriptManager::GetLuaState();
    DCArray<int> numbers;
    TestEnum mode{String("Walk")};
    int whole = 3;
    Handle<PropertySet> empty;
    ScriptManager::PushValue(L, &whole, ValueClassOf<int>());
    ScriptManager::PushValue(L, &mode, ValueClassOf<TestEnum>());
    ScriptManager::PushValue(L, &empty, ValueClassOf<Handle<PropertySet>>());
    ScriptManager::PushValue(L, &mHandle, ValueClassOf<Handle<PropertySet>>());
    ScriptManager::PushValue(L, &numbers, ValueClassOf<DCArray<int>>());
    ScriptManager::PushValue(L, nullptr, ValueClassOf<int>());
    // Each push takes exactly one slot, also for an empty handle or a null value, so the indexes
    // below follow the order of the pushes.
    ASSERT_EQ(lua_gettop(L), 6);
    EXPECT_EQ(lua_tonumber(L, 1), 3.0);
    EXPECT_STREQ(lua_tostring(L, 2), "Walk");
    EXPECT_TRUE(lua_isnil(L, 3));
    lua_getglobal(L, "p");
    EXPECT_TRUE(lua_rawequal(L, 4, -1));
    lua_pop(L, 1);
    ScriptObject *container = ScriptManager::GetScriptObject(L, 5);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->mpClass, ValueClassOf<ContainerInterface>());
    // The cast matters: the ContainerInterface part of the array need not lie at the array's own
    // address.
    EXPECT_EQ(container->mpObject, static_cast<ContainerInterface *>(&numbers));
    EXPECT_TRUE(lua_isnil(L, 6));
    lua_settop(L, 0);
    // The array ends with this function, so its script object must not stay behind pointing at it.
    ScriptManager::DeleteScriptObject(container);
}

TEST_F(ScriptValuesTest, AnAgentsTableCarriesItsPropertiesAsMProps) {
    gAgentProperties = mHandle.GetHandleObjectInfo();
    ScriptHooks::Get().agentClass = &ValueClassOf<FakeAgent>;
    ScriptHooks::Get().agentProperties = [](Agent *) { return gAgentProperties; };
    FakeAgent agent;
    ScriptManager::GetOrCreateScriptObject(&agent, ValueClassOf<FakeAgent>())->PushTable(L());
    lua_setglobal(L(), "agent");
    EXPECT_EQ(Run("rawequal(agent.mProps, p), agent.mProps.i"), Lines({"true", "7"}));
    Run("agent.mProps.i = 8");
    EXPECT_EQ(Key<int>("i"), 8);
}

} // namespace
