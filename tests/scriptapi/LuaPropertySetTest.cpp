// The property-set functions: values through parents, created and removed keys, key lists and
// types, local keys, parents, Lua key callbacks, the save-game flag, and the game-logic functions.
#include "core/HeldForScripts.h"
#include "script/ScriptMemory.h"
#include "tests/script/GameLogicTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

// Checks the script property functions on a chain in which child inherits from parent and parent
// from grand. SetUp builds the chain anew for a test, which then runs Lua text through Run and
// compares the returned strings, the reported errors and the C++ sets themselves. Take and
// Messages hand over the lines gathered so far and drop them, so a bare call to either before a
// step keeps older lines out of the next comparison. Changes reach key callbacks only when
// CallPendingCallbacks runs, and script warnings are counted until LuaCallFrame::EndRun.
class LuaPropertySetTest : public GameLogicTest {
protected:
    void SetUp() override {
        GameLogicTest::SetUp();
        // child -> parent -> grand; "own" keys in each.
        mGrand = MakeSet("grand.prop", {{"g", 1}, {"shared", 3}});
        // Both grand and parent hold "shared", with 3 and 2, so a test can tell the set a key
        // comes from apart from the set that supplies its value.
        mParent = MakeSet("parent.prop", {{"p", 2}, {"shared", 2}});
        mChild = MakeSet("child.prop", {{"c", 0}});
        mParent->AddParent(mGrand);
        mChild->AddParent(mParent);
    }
    Handle<PropertySet> mGrand, mParent, mChild;
};

TEST_F(LuaPropertySetTest, ValuesComeThroughParentsAndWritesStayLocal) {
    EXPECT_EQ(Run("return PropertyGet('child', 'g'), PropertyIsLocal('child', 'g')"), (Lines{"1", "false"}));
    // The key is only inherited here, so the write gives child a local copy with 9 and must leave
    // grand at 1.
    Run("PropertySet('child', 'g', 9)");
    EXPECT_EQ(
        Run("return PropertyGet('child', 'g'), PropertyIsLocal('child', 'g'), PropertyGet('grand', 'g')"),
        (Lines{"9", "true", "1"}));
    // A removed local key shows the inherited value again.
    Run("PropertyRemove('child', 'g')");
    EXPECT_EQ(Run("return PropertyGet('child', 'g'), PropertyExists('child', 'g')"), (Lines{"1", "true"}));

    Take("ScriptError");
    // A write needs the key somewhere in the chain. With none there it reports an error and
    // creates nothing, which the read below confirms with nil.
    Run("PropertySet('child', 'nowhere', 1)");
    EXPECT_EQ(Take("ScriptError"), Lines{"Key \"nowhere\" not found in property set"});
    Messages();
    EXPECT_EQ(Run("return PropertyGet('child', 'nowhere')"), Lines{"nil"});
    const Lines messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(":Property Value Key \"nowhere\" was not found."), std::string::npos);
}

TEST_F(LuaPropertySetTest, AKeyNoSetHoldsIsNamedWithTheFunctionTheScriptLineAndTheSet) {
    struct Case {
        const char *statement;
        const char *key;
        const char *warning;
    };
    const Case cases[] = {
        {"PropertySet('child', 'nowhere', 1)", "nowhere",
         "PropertySet (case.lua:2): the property set \"child.prop\" holds no key \"nowhere\", nor does any set it "
         "inherits from; nothing was set"},
        {"Load('parent.prop').elsewhere = 'x'", "elsewhere",
         "a property set's field (case.lua:2): the property set \"parent.prop\" holds no key \"elsewhere\", nor does "
         "any set it inherits from; nothing was set"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        // Both rows warn at case.lua:2, and a place is warned about once a run, so each row starts
        // a new run. Doing it before the capture is made also keeps a count from the previous run
        // out of this row's log.
        LuaCallFrame::EndRun();
        Take("ScriptError");
        Write("case.lua", std::string("local x = 1\n") + c.statement + "\n");
        LogCapture log;
        Run("dofile('case.lua')");
        EXPECT_EQ(log.Lines(), std::vector<std::string>{std::string("WARNING [Script] ") + c.warning});
        EXPECT_EQ(Take("ScriptError"), Lines{"Key \"" + std::string(c.key) + "\" not found in property set"});
    }
    // Once a place a run, counted at its end.
    LuaCallFrame::EndRun();
    // Three failed writes from one place give three script errors but a single warning in the log.
    Write("case.lua", "for i = 1, 3 do\n  PropertySet('child', 'nowhere', i)\nend\n");
    LogCapture log;
    Run("dofile('case.lua')");
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(Take("ScriptError").size(), 3u);
    // Drops the first warning, so the one line expected below can only be the count written when
    // the run ends.
    log.Clear();
    LuaCallFrame::EndRun();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("PropertySet (case.lua:2): "), std::string::npos);
    EXPECT_NE(log.Lines()[0].find("(3 times this run)"), std::string::npos);
}

TEST_F(LuaPropertySetTest, ABooleanLeavesANumberKeyAsItWas) {
    // The boolean is not converted to 1: the int key keeps both its value 0 and its type.
    Run("PropertySet('child', 'c', true)");
    EXPECT_EQ(Run("return PropertyGet('child', 'c'), PropertyGetKeyType('child', 'c')"), (Lines{"0", "int"}));
}

TEST_F(LuaPropertySetTest, CreateFindsTypesByEngineNameWithoutCase) {
    Run("PropertyCreate('child', 'f', 'FLOAT') PropertySet('child', 'f', 2.5)");
    EXPECT_EQ(Run("return PropertyGet('child', 'f'), PropertyGetKeyType('child', 'f')"),
              (Lines{"2.5", "float"}));
    // Creating a key that is already there resets it: the 2.5 written above becomes the default 0.
    Run("PropertyCreate('child', 'f', 'float')");
    EXPECT_EQ(Run("return PropertyGet('child', 'f')"), Lines{"0"});
    Take("ScriptError");
    // The set is nil as well, yet the bad type name is the only error reported.
    Run("PropertyCreate(nil, 'x', 'xyz')");
    EXPECT_EQ(Take("ScriptError"), Lines{"Type name \"xyz\" is invalid."});
    EXPECT_EQ(Run("return PropertyGetKeyType('child', 'x')"), Lines{"nil"});
}

TEST_F(LuaPropertySetTest, CreateMakesOnlyTheTypesAPropertySetFileHoldsAndNamesAnyOther) {
    struct Case {
        const char *type;
        const char *value; // what PropertyGet then gives; null: the type is refused
    };
    const Case cases[] = {
        {"int", "0"},
        {"class String", ""},
        {"float", "0"},
        {"class CachedObjInterface", nullptr},
        {"class ChoreAgentInst", nullptr},
        {"class DialogBranchInstance", nullptr},
        {"class DialogDialogInstance", nullptr},
        {"class DialogItemInstance", nullptr},
        {"class RenderObject_Text", nullptr},
        {"class NoSuchType", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        LuaCallFrame::EndRun();
        Take("ScriptError");
        // Tells the two refusals apart: a type the engine knows but no property can hold, and a
        // name that belongs to no type. The warning is worded differently for each.
        MetaClassDescription *found = FindMetaClassDescription(c.type);
        const bool accepted = PropertySet::ValueClassNamed(c.type) != nullptr;
        Write("case.lua", std::string("\nPropertyCreate('child', 'k', '") + c.type + "')\nValue = PropertyGet('child', 'k')\n");
        LogCapture log;
        // Value is cleared first, or a refused type could appear to have the value of the row
        // before.
        Run("Value = nil dofile('case.lua')");
        EXPECT_EQ(accepted, c.value != nullptr);
        if (c.value) {
            EXPECT_EQ(Take("ScriptError"), Lines());
            EXPECT_EQ(log.Lines(), Lines());
            // The type must read back exactly as it was given, "class " included. With tostring an
            // empty string stays "" while a missing value would show as "nil".
            EXPECT_EQ(Run("return PropertyGetKeyType('child', 'k'), tostring(Value)"), (Lines{c.type, c.value}));
            // All rows use the key k, so one left behind would make PropertyExists true for the
            // refused types that follow.
            Run("PropertyRemove('child', 'k')");
            continue;
        }
        EXPECT_EQ(Take("ScriptError"), (Lines{"Type name \"" + std::string(c.type) + "\" is invalid."}));
        const std::string problem = found ? "names a type no property value can have" : "names no type";
        EXPECT_EQ(log.Lines(), Lines{"WARNING [Script] PropertyCreate (case.lua:2): argument 3 " + problem + ": \"" +
                                     c.type + "\""});
        EXPECT_EQ(Run("return PropertyExists('child', 'k'), tostring(Value)"), (Lines{"false", "nil"}));
    }
}

TEST_F(LuaPropertySetTest, WhatScriptsMakeASetHoldCountsAgainstTheMemoryLimit) {
    // 16 MB beside what earlier tests of the process left held for good.
    const size_t heldBefore = HeldForScripts::Bytes();
    // The limit is set relative to what is already held, so the room left is 16 MB whichever tests
    // ran before.
    const size_t kLimit = heldBefore + (size_t{16} << 20);
    ScriptMemory::SetLimit(kLimit);
    // Each way a script stores a megabyte's text in a set, by the thousand: the limit ends it.
    const char *const fills[] = {
        "PropertyCreate('child', 'k' .. i, 'class String') PropertySet('child', 'k' .. i, Big)",
        "PropertyCreate('child', 'k' .. i, 'class String') Load('child.prop')['k' .. i] = Big",
        "PropertyCreate('child', ('k'):rep(2^20) .. i, 'int')",
    };
    for (const char *fill : fills) {
        SCOPED_TRACE(fill);
        LuaCallFrame::EndRun();
        Take("ScriptError");
        // Stored is set after the fill, so it holds the number of the last round that finished
        // before memory ran out.
        Write("fill.lua", std::string("Big = ('x'):rep(2^20)\nfor i = 1, 2500 do\n  ") + fill +
                              "\n  Stored = i\nend\n");
        LogCapture log;
        // pcall gives false and then the message; select(2, ...) keeps the message alone.
        EXPECT_EQ(Run("return select(2, pcall(dofile, 'fill.lua'))"), Lines{"not enough memory"});
        const Lines stored = Run("return Stored");
        ASSERT_EQ(stored.size(), 1u);
        // Each round keeps about 1 MB and Big itself takes another, so fewer than 16 rounds fit in
        // the 16 MB. The lower bound of 8 leaves slack for whatever else the scripts hold, yet
        // fails if text is counted about twice.
        EXPECT_GT(std::stoi(stored[0]), 8);
        EXPECT_LT(std::stoi(stored[0]), 16);
        // The limit covers the sum of both counts: the memory in use by the scripts and the bytes
        // that engine objects hold for them.
        EXPECT_LE(ScriptMemory::InUse() + HeldForScripts::Bytes(), kLimit);
        EXPECT_EQ(log.Lines(), Lines{"WARNING [Script] fill.lua:3: not enough memory: the scripts hold at most " +
                                     std::to_string(kLimit >> 20) + " MB (QUORVANE_SCRIPT_MEMORY_MB)"});
        EXPECT_EQ(Take("ScriptError"), Lines());
        // The engine goes on; what the set let go is given back.
        EXPECT_EQ(Run("return 1 + 1"), Lines{"2"});
        // None of the chain's own keys (c, p, g, shared) starts with k, so this removes just what
        // the fill created. The bytes held must then return exactly to the starting figure, or the
        // next row would begin with less room.
        Run("for _, k in ipairs(PropertyKeys('child')) do if k:sub(1, 1) == 'k' then PropertyRemove('child', k) end end "
            "Big = nil Stored = nil collectgarbage()");
        EXPECT_EQ(HeldForScripts::Bytes(), heldBefore);
    }
    // A value replaced by a shorter one gives back the difference.
    Run("PropertyCreate('child', 's', 'class String') PropertySet('child', 's', ('x'):rep(2^20))");
    const size_t held = HeldForScripts::Bytes();
    Run("PropertySet('child', 's', 'short')");
    // About 1 MB gives way to five letters, so well over half a megabyte has to come back.
    EXPECT_LT(HeldForScripts::Bytes(), held - (size_t{1} << 19));
    Run("PropertyRemove('child', 's')");
    EXPECT_EQ(HeldForScripts::Bytes(), heldBefore);
    // The limit belongs to the process and not to this fixture, so the default is put back for the
    // tests that follow.
    ScriptMemory::SetLimit(size_t{ScriptMemory::kDefaultLimitMB} << 20);
}

TEST_F(LuaPropertySetTest, KeysAreListedOnceInByteOrder) {
    MakeSet("keys.prop", {{"b", 1}, {"B", 1}, {"a", 1}});
    // Capitals come before small letters in byte order, B being 66 and a 97. The nil in fourth
    // place shows that the list ends there.
    EXPECT_EQ(Run("local k = PropertyKeys('keys') return k[1], k[2], k[3], k[4]"),
              (Lines{"B", "a", "b", "nil"}));
    // The four are c, p, g and shared. Inherited keys are included, and shared counts once
    // although two sets hold it.
    EXPECT_EQ(Run("local k = PropertyKeys('child') return #k"), Lines{"4"});
    Take("ScriptError");
    EXPECT_EQ(Run("return PropertyKeys(nil)"), Lines{"nil"});
    EXPECT_EQ(Take("ScriptError"), Lines{"Property object is nil."});
    Messages();
    Run("PropertyPrintKeys('keys')");
    EXPECT_EQ(Messages(), (Lines{"B", "a", "b"}));
}

TEST_F(LuaPropertySetTest, WhereKeysAndValuesComeFrom) {
    // For the same key the two functions differ: the key is traced up to grand, where it is first
    // defined, while the value is taken from the nearest holder, parent itself.
    EXPECT_EQ(Run("return ResourceGetName(PropertyGetKeyPropertySet('parent', 'shared')), "
                  "ResourceGetName(PropertyGetValuePropertySet('parent', 'shared')), "
                  "PropertyGetValuePropertySet('parent', 'nowhere')"),
              (Lines{"grand.prop", "parent.prop", "nil"}));
    // False means the key was local already. A key found nowhere also gives true, although nothing
    // is created, so true does not prove that the key exists.
    EXPECT_EQ(Run("return PropertyMakeLocal('child', 'nowhere'), PropertyMakeLocal('child', 'p'), "
                  "PropertyMakeLocal('child', 'p')"),
              (Lines{"true", "true", "false"}));
    EXPECT_FALSE(mChild->ExistKey("nowhere", false));
}

TEST_F(LuaPropertySetTest, ParentsRefuseCyclesAndTakeTheirKeysAway) {
    Messages();
    // Each call is refused with one message: grand is already an ancestor of child through parent,
    // the second would close a loop, and the third would make child its own parent.
    Run("PropertyAddGlobal('child', 'grand') PropertyAddGlobal('grand', 'child') PropertyAddGlobal('child', "
        "'child')");
    EXPECT_EQ(Messages().size(), 3u);
    EXPECT_EQ(mChild->mParentList.size(), 1u);
    EXPECT_TRUE(mGrand->mParentList.empty());
    // Indirect parents count: child has grand only by way of parent.
    EXPECT_EQ(Run("return PropertyHasGlobal('child', 'grand'), PropertyHasGlobal('grand', 'child')"),
              (Lines{"true", "false"}));

    // The removed parent's keys that the set made its own go with it; its own keys stay.
    Run("PropertySet('child', 'p', 5) PropertyRemoveGlobal('child', 'parent')");
    EXPECT_FALSE(mChild->ExistKey("p", true));
    EXPECT_TRUE(mChild->ExistKey("c", false));
}

TEST_F(LuaPropertySetTest, KeyCallbacksRunOncePerNameWithTheLastValue) {
    Run("heard = '' function onKey(k, v) heard = heard .. k .. '=' .. tostring(v) .. ';' end");
    // Adding the same function for the same key twice must still lead to one call.
    Run("PropertyAddKeyCallback('child', 'c', 'onKey') PropertyAddKeyCallback('child', 'c', 'onKey')");
    // Both writes happen before the pending callbacks run, so they merge into one call with the
    // last value, 2, and the value 1 is never heard.
    Run("PropertySet('child', 'c', 1) PropertySet('child', 'c', 2)");
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(Run("return heard"), Lines{"c=2;"});
    Run("PropertyRemoveKeyCallback('child', 'c', 'onKey') PropertySet('child', 'c', 3)");
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(Run("return heard"), Lines{"c=2;"});

    // One callback per key of the list; a child sees its parent's change while it has no key of its own.
    Run("heard = '' PropertyAddMultiKeyCallback('child', nil, 'onKey')");
    // The change is made two levels up, in grand, and still reaches the callback on child.
    mGrand->SetKeyValue("g", 7);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(Run("return heard"), Lines{"g=7;"});
    Run("heard = '' PropertyRemoveMultiKeyCallback('child', nil, 'onKey')");
    mGrand->SetKeyValue("g", 8);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(Run("return heard"), Lines{""});
}

TEST_F(LuaPropertySetTest, DontSaveKeepsScriptWritesOutOfSaveGames) {
    Run("PropertyDontSaveInSaveGames('child') PropertySet('child', 'c', 4)");
    // Of the two bits in the mask 0x300, only 0x200 may be set after the script's write.
    EXPECT_EQ(mChild->mPropertyFlags.mFlags & 0x300, 0x200);
    Take("ScriptError");
    Run("PropertyImportKeyValues('child', 'parent')");
    EXPECT_EQ(Take("ScriptError").size(), 1u);
}

TEST_F(LuaPropertySetTest, GameLogicExchangesTheRuntimeSetsParent) {
    PropertySet prefs;
    ASSERT_TRUE(Stream("prefs.prop", prefs, MetaStream::eMode_Write));
    InitGameLogic();
    // The order matters: the runtime set has no p of its own, so PropertySet can write it only
    // after GameLogicSet has made parent its parent.
    Run("rt = GameLogicGet() GameLogicSet('parent') PropertySet(rt, 'p', 4)");
    EXPECT_EQ(Run("return ResourceGetName(rt), PropertyGet(rt, 'g'), rt == GameLogicGet()"),
              (Lines{"runtime_game_logic.prop", "1", "true"}));
    // The grandparent of the runtime set changes nothing; another set clears the runtime keys.
    Run("GameLogicSet('grand')");
    EXPECT_EQ(Run("return PropertyGet(rt, 'p')"), Lines{"4"});
    // child is not among the runtime set's ancestors, so the exchange happens. The local 4 is
    // dropped and p reads as 2, inherited from parent by way of child.
    Run("GameLogicSet('child')");
    EXPECT_EQ(Run("return PropertyGet(rt, 'p'), PropertyIsLocal(rt, 'p')"), (Lines{"2", "false"}));
    Run("GameLogicClear() GameLogicSetChangedCallback('f')");
    EXPECT_EQ(Run("return PropertyExists(rt, 'p')"), Lines{"false"});
}

} // namespace
