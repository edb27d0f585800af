/*
 * Checks the runtime game-logic property set: how start-up builds it from the set that prefs.prop
 * designates, how designating another set replaces its parent and drops its own keys, and how
 * clearing leaves it without either. A test writes its property files first and calls
 * InitGameLogic afterwards, because the designation is read from prefs.prop at that point. The
 * results are then read from the runtime set's own keys and its parent list.
 */
#include "resource/SaveGameHooks.h"
#include "script/Rule.h"
#include "tests/script/GameLogicTestSupport.h"

namespace {

constexpr const char *kDesignatedKey = "Default Game Logic Properties";

class GameLogicPropsTest : public GameLogicTest {
protected:
    // A property-set file with int keys, and "prefs.prop" designating a set (none: no key).
    void WriteSet(const char *name, std::initializer_list<std::pair<const char *, int>> keys) {
        PropertySet set;
        for (const auto &[key, value] : keys)
            set.SetKeyValue(key, value);
        ASSERT_TRUE(Stream(name, set, MetaStream::eMode_Write));
    }
    void WritePrefs(const char *designated) {
        PropertySet prefs;
        if (designated)
            prefs.SetKeyValue(kDesignatedKey, String(designated));
        ASSERT_TRUE(Stream("prefs.prop", prefs, MetaStream::eMode_Write));
    }
    // Dereferences the handle without a check, so it may be used only between InitGameLogic and
    // ShutdownGameLogic, which empties the handle.
    static PropertySet &Runtime() { return *GetGameLogicProps().GetObject(); }
};

TEST_F(GameLogicPropsTest, StartUpWithoutTheKeyAddsItEmptyAndDesignatesNothing) {
    WritePrefs(nullptr);
    InitGameLogic();
    Handle<PropertySet> prefs(String("prefs.prop"));
    ASSERT_NE(prefs->GetKeyValue<String>(kDesignatedKey, false), nullptr);
    EXPECT_EQ(*prefs->GetKeyValue<String>(kDesignatedKey, false), "");
    EXPECT_EQ(GetGameLogicProps().GetObjectName(), "runtime_game_logic.prop");
    EXPECT_EQ(Runtime().mPropertyFlags.mFlags, SaveGame::kRuntimeFlag);
    EXPECT_TRUE(Runtime().mParentList.empty());
    EXPECT_NE(SaveGameHooks::Get().queueScript, nullptr);

    ShutdownGameLogic();
    EXPECT_TRUE(GetGameLogicProps().IsEmpty());
    EXPECT_EQ(SaveGameHooks::Get().queueScript, nullptr);
}

TEST_F(GameLogicPropsTest, DesignatingAnotherSetClearsTheRuntimeSet) {
    WriteSet("designated.prop", {{"a", 1}});
    WriteSet("other.prop", {{"a", 2}});
    WritePrefs("designated.prop");
    InitGameLogic();
    ASSERT_EQ(Runtime().mParentList.size(), 1u);
    EXPECT_EQ(*Runtime().GetKeyValue<int>("a", true), 1);

    // The key is stored in the runtime set itself, so its presence tells whether that set has been
    // cleared since.
    Runtime().SetKeyValue("mine", 1);
    // Naming the current parent again, or the runtime set itself, must not clear anything.
    for (const char *same : {"designated.prop", "runtime_game_logic.prop"}) {
        SetGameLogicProps(Handle<PropertySet>(String(same)));
        EXPECT_TRUE(Runtime().ExistKey("mine", false)) << same;
    }
    SetGameLogicProps(Handle<PropertySet>(String("other.prop")));
    EXPECT_FALSE(Runtime().ExistKey("mine", false));
    ASSERT_EQ(Runtime().mParentList.size(), 1u);
    EXPECT_EQ(Runtime().mParentList.front().GetObjectName(), "other.prop");
    // A name that names no set leaves the runtime set without a parent.
    SetGameLogicProps(Handle<PropertySet>(String("nothing.prop")));
    EXPECT_TRUE(Runtime().mParentList.empty());
}

TEST_F(GameLogicPropsTest, ARuleShadowsADesignatedValueUntilTheSetIsCleared) {
    WriteSet("designated.prop", {{"a", 1}});
    WritePrefs("designated.prop");
    InitGameLogic();
    Rule rule;
    EXPECT_EQ(rule.mhLogicProps, GetGameLogicProps());
    rule.mActionProperties.SetKeyValue("a", 5);
    rule.Execute();
    // With false the lookup leaves parents out: 5 is the runtime set's own value, while
    // designated.prop still holds 1.
    EXPECT_EQ(*Runtime().GetKeyValue<int>("a", false), 5);
    EXPECT_EQ(*Handle<PropertySet>(String("designated.prop"))->GetKeyValue<int>("a", false), 1);

    ClearGameLogicProps();
    // With parents included, the key is missing only if both the rule's 5 and the inherited 1 are
    // gone.
    EXPECT_FALSE(Runtime().ExistKey("a", true));
    EXPECT_TRUE(Runtime().mParentList.empty());
}

} // namespace
