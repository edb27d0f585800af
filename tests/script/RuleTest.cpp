/*
 * Exercises Rule and Rules on small property sets: when conditions hold, what actions write, what
 * a copy keeps, how a set of rules runs and what survives a file. Most tests make a logic set,
 * attach a rule to it through MakeRule, run the rule, and then look at the set's own keys and the
 * logged lines. Messages() hands over only what was logged since it was last asked, so each check
 * covers just the steps since the previous one.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/Rule.h"
#include "tests/script/GameLogicTestSupport.h"

namespace {

using KeyList = std::vector<std::pair<const char *, int>>;

class RuleTest : public GameLogicTest {
protected:
    // A rule on the logic set with the given own conditions and actions.
    static std::unique_ptr<Rule> MakeRule(Handle<PropertySet> &logic, const KeyList &conditions,
                                          const KeyList &actions = {}, bool anyMode = false) {
        auto rule = std::make_unique<Rule>();
        rule->SetLogicProps(logic);
        // The log checks below rely on this name: a rule that wrote something reports Executed
        // Rule: "name".
        rule->mName = "name";
        // The flag is added to the ones a new rule starts with, not assigned, so that the initial
        // flags stay set.
        if (anyMode)
            rule->mFlags.mFlags |= Rule::eAnyMode;
        for (const auto &[key, value] : conditions)
            rule->mConditionalProperties.SetKeyValue(key, value);
        for (const auto &[key, value] : actions)
            rule->mActionProperties.SetKeyValue(key, value);
        return rule;
    }
};

TEST_F(RuleTest, ConditionsHoldByMode) {
    struct Case {
        const char *what;
        bool anyMode;
        KeyList conditions;
        KeyList logic;
        bool holds;
    };
    // In any mode one match is enough: with a=1, b=2 wanted and a=0, b=2 in the logic set, a fails
    // but b matches, so the rule holds. A rule without condition keys holds in both modes, so any
    // mode doesn't demand a match when there is nothing to compare. A key absent from the logic
    // set counts as a failed condition.
    const Case cases[] = {
        {"all {a=1} on a=1", false, {{"a", 1}}, {{"a", 1}}, true},
        {"all {a=1} on a=2", false, {{"a", 1}}, {{"a", 2}}, false},
        {"all {a=1} without a", false, {{"a", 1}}, {{"b", 1}}, false},
        {"all {a=1, b=2} on a=1, b=3", false, {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 3}}, false},
        {"any {a=1, b=2} on a=0, b=2", true, {{"a", 1}, {"b", 2}}, {{"a", 0}, {"b", 2}}, true},
        {"any {a=1, b=2} on a=0, b=0", true, {{"a", 1}, {"b", 2}}, {{"a", 0}, {"b", 0}}, false},
        {"all without condition keys", false, {}, {{"a", 1}}, true},
        {"any without condition keys", true, {}, {}, true},
    };
    int index = 0;
    for (const Case &c : cases) {
        // The index gives logic0.prop, logic1.prop and so on, so that no case asks for a set name
        // an earlier case has used.
        Handle<PropertySet> logic = MakeSet(("logic" + std::to_string(index++) + ".prop").c_str());
        for (const auto &[key, value] : c.logic)
            logic->SetKeyValue(key, value);
        std::unique_ptr<Rule> rule = MakeRule(logic, c.conditions, {}, c.anyMode);
        EXPECT_EQ(rule->TestConditions(), c.holds) << c.what;
        // Disabling overrides the conditions: even the cases that held a moment ago, including
        // those without keys, must now fail.
        rule->SetActive(false);
        EXPECT_FALSE(rule->TestConditions()) << c.what << ", disabled";
    }
}

TEST_F(RuleTest, ConditionValuesOfAnotherClassAreUnequal) {
    Handle<PropertySet> logic = MakeSet("logic.prop");
    // The rule asks for the int 1 in both checks, so 1.0f and "1" look alike in value but differ
    // in class. The comparison must not convert one into the other.
    logic->SetKeyValue("f", 1.0f);
    logic->SetKeyValue("s", String("1"));
    std::unique_ptr<Rule> rule = MakeRule(logic, {{"f", 1}});
    EXPECT_FALSE(rule->TestConditions());
    rule = MakeRule(logic, {{"s", 1}});
    EXPECT_FALSE(rule->TestConditions());
    // Replaces the int under the same key with a String, so class and value now both agree and the
    // rule holds.
    rule->mConditionalProperties.SetKeyValue("s", String("1"));
    EXPECT_TRUE(rule->TestConditions());
}

TEST_F(RuleTest, AgentConditionsAndActions) {
    Handle<PropertySet> logic = MakeSet("logic.prop", {{"a", 0}});
    StandInAgent guy("Guy", "agent_Guy.prop");
    guy.mProps->SetKeyValue("mood", 1);

    // Conditions of an agent that does not exist are skipped: the rule holds in both modes.
    for (bool anyMode : {false, true}) {
        std::unique_ptr<Rule> rule = MakeRule(logic, {}, {}, anyMode);
        rule->GetAgentInfo("Nobody", true)->mConditionalProperties.SetKeyValue("mood", 5);
        EXPECT_TRUE(rule->TestConditions()) << anyMode;
    }
    // All-mode needs both sets; any-mode one key of either.
    std::unique_ptr<Rule> rule = MakeRule(logic, {{"a", 1}});
    // Passing true creates the agent's entry if there is none; passing false only looks it up. A
    // second call with true must return the same entry instead of adding a duplicate, and names
    // are matched by case, so "guy" finds nothing.
    Rule::AgentInfo *info = rule->GetAgentInfo("Guy", true);
    EXPECT_EQ(rule->GetAgentInfo("Guy", true), info);
    EXPECT_EQ(rule->GetAgentInfo("guy", false), nullptr);
    info->mConditionalProperties.SetKeyValue("mood", 1);
    // The logic set has a=0 where the rule wants 1, while Guy's mood of 1 matches. All mode
    // therefore fails on the rule's own set, and switching the same rule to any mode makes it hold
    // through the agent alone.
    EXPECT_FALSE(rule->TestConditions());
    rule->mFlags.mFlags |= Rule::eAnyMode;
    EXPECT_TRUE(rule->TestConditions());

    // The rule has no action keys of its own, so the executed line logged below comes from the
    // agent's write alone, which takes mood from 1 to 2 in the agent's own properties.
    info->mActionProperties.SetKeyValue("mood", 2);
    rule->PerformActions();
    EXPECT_EQ(*guy.mProps->GetKeyValue<int>("mood", false), 2);
    EXPECT_EQ(Messages(), Lines({"Executed Rule: \"name\""}));
}

TEST_F(RuleTest, PerformingWritesOnlyValuesThatDiffer) {
    Handle<PropertySet> four = MakeSet("four.prop", {{"a", 4}});
    Handle<PropertySet> five = MakeSet("five.prop", {{"a", 5}});
    // Both upper sets start without a key of their own and see a only through their parent. The
    // false passed to ExistKey and GetKeyValue below leaves parents out, which is how the test
    // tells a written value from an inherited one.
    Handle<PropertySet> overFour = MakeSet("over_four.prop");
    overFour->AddParent(four);
    Handle<PropertySet> overFive = MakeSet("over_five.prop");
    overFive->AddParent(five);

    std::unique_ptr<Rule> rule = MakeRule(overFive, {}, {{"a", 5}});
    // The inherited 5 already equals the wanted 5, so nothing is written to the upper set and no
    // executed line is logged.
    rule->PerformActions();
    EXPECT_FALSE(overFive->ExistKey("a", false));
    EXPECT_TRUE(Messages().empty());

    rule = MakeRule(overFour, {}, {{"a", 5}});
    // Here the inherited 4 differs from 5, so the value is written into the upper set and the
    // parent keeps its 4. Running the rule again finds 5 already there and stays silent.
    rule->PerformActions();
    EXPECT_EQ(*overFour->GetKeyValue<int>("a", false), 5);
    EXPECT_EQ(*four->GetKeyValue<int>("a", false), 4);
    EXPECT_EQ(Messages(), Lines({"Executed Rule: \"name\""}));
    rule->PerformActions();
    EXPECT_TRUE(Messages().empty());

    // A key the target does not have is reported and skipped; a disabled rule does nothing.
    rule = MakeRule(overFour, {}, {{"missing", 1}, {"a", 6}});
    rule->SetActive(false);
    rule->PerformActions();
    EXPECT_EQ(*overFour->GetKeyValue<int>("a", false), 5);
    rule->SetActive(true);
    rule->PerformActions();
    // These lines cover both calls, so the disabled one logged nothing. The missing key doesn't
    // end the pass: a still differs, 5 against 6, and the executed line follows the report.
    EXPECT_EQ(Messages(), Lines({"PerformActions: Key \"missing\" not found in \"over_four.prop\"",
                                 "Executed Rule: \"name\""}));
}

TEST_F(RuleTest, ACopyTakesTheKeysAndParentsButNotTheAgents) {
    Handle<PropertySet> logic = MakeSet("logic.prop", {{"a", 1}});
    std::unique_ptr<Rule> rule = MakeRule(logic, {{"a", 1}}, {{"b", 2}});
    rule->GetAgentInfo("Guy", true);
    const Rule copy(*rule);
    EXPECT_EQ(copy.mName, "name");
    EXPECT_EQ(copy.mhLogicProps, logic);
    EXPECT_EQ(copy.mAgentInfo.mCount, 0);
    ASSERT_EQ(copy.mConditionalProperties.mParentList.size(), 1u);
    EXPECT_EQ(copy.mConditionalProperties.mParentList.front(), logic);
    EXPECT_EQ(copy.mConditionalProperties.mKeyMap.size(), 1u);
    // The copy's action set must still carry the flag of a set embedded in a rule.
    EXPECT_EQ(copy.mActionProperties.mPropertyFlags.mFlags, Rule::kEmbeddedSetFlag);

    // An agent info copied through its class description.
    Rule::AgentInfo *info = rule->GetAgentInfo("Guy", false);
    info->mActionProperties.SetKeyValue("mood", 3);
    MetaClassDescription *infoClass = MetaClassDescription_Typed<Rule::AgentInfo>::GetMetaClassDescription();
    // CopyConstruct builds the object in place, so it needs raw storage of the right size and
    // alignment. The buffer runs no destructor, which is why Destroy has to be called by hand at
    // the end.
    alignas(Rule::AgentInfo) unsigned char storage[sizeof(Rule::AgentInfo)];
    infoClass->CopyConstruct(storage, info);
    auto *infoCopy = reinterpret_cast<Rule::AgentInfo *>(storage);
    EXPECT_EQ(infoCopy->mAgentName, "Guy");
    EXPECT_EQ(*infoCopy->mActionProperties.GetKeyValue<int>("mood", false), 3);
    // An agent info is also a node of its rule's list; the copy must start out unlinked.
    EXPECT_EQ(infoCopy->mpNext, nullptr);
    infoClass->Destroy(storage);
}

TEST_F(RuleTest, AddRuleOfATakenNameReturnsTheRuleThere) {
    Rules rules;
    Rule *first = rules.AddRule("x");
    EXPECT_EQ(rules.AddRule("x"), first);
    EXPECT_EQ(Messages(), Lines({"AddRule: A rule name \"x\" already exist"}));
    EXPECT_FALSE(rules.IsActive());
}

// A rule A writing b = 1 and a rule B testing it: A comes first in name order, so one call fires
// both; named Z instead, the writer comes last and B fires at the next call.
TEST_F(RuleTest, ExecutingASetRunsItsRulesInNameOrder) {
    for (const char *writer : {"A", "Z"}) {
        Handle<PropertySet> logic = MakeSet((std::string(writer) + ".prop").c_str(), {{"b", 0}, {"c", 0}});
        Rules rules;
        rules.SetLogicProps(logic);
        rules.AddRule(writer)->mActionProperties.SetKeyValue("b", 1);
        Rule *tester = rules.AddRule("B");
        tester->mConditionalProperties.SetKeyValue("b", 1);
        tester->mActionProperties.SetKeyValue("c", 1);
        // The set was never made active and a disabled rule does nothing, yet these rules fire.
        // They must therefore count as active while Execute runs them, and they are inactive again
        // by the checks below.
        rules.Execute();
        EXPECT_EQ(*logic->GetKeyValue<int>("c", false), writer[0] == 'A' ? 1 : 0) << writer;
        rules.Execute();
        EXPECT_EQ(*logic->GetKeyValue<int>("c", false), 1) << writer;
        // The set stays inactive, and its rules with it.
        EXPECT_FALSE(rules.IsActive());
        EXPECT_FALSE(tester->IsActive());
    }
    // An active set enables a rule that was disabled on its own.
    Rules rules;
    rules.SetActive(true);
    Rule *rule = rules.AddRule("r");
    rule->SetActive(false);
    // Execute brings the rules in line with the set's own state, so disabling a single rule does
    // not outlast a run of an active set.
    rules.Execute();
    EXPECT_TRUE(rule->IsActive());
}

TEST_F(RuleTest, ARulesFileReadsBackInactiveOnTheGameLogicSet) {
    // Sets up the game logic's own property set, which the rule read back below is expected to be
    // attached to.
    InitGameLogic();
    Handle<PropertySet> logic = MakeSet("logic.prop", {{"a", 1}});
    Rules rules;
    rules.SetLogicProps(logic);
    rules.SetActive(true);
    Rule *open = rules.AddRule("open");
    open->mName = "open";
    open->mFlags.mFlags |= Rule::eAnyMode;
    open->mConditionalProperties.SetKeyValue("a", 1);
    open->mActionProperties.SetKeyValue("door", 1);
    open->GetAgentInfo("Guy", true)->mActionProperties.SetKeyValue("mood", 2);
    rules.AddRule("close")->mName = "close";
    ASSERT_TRUE(Stream("set.rules", rules, MetaStream::eMode_Write));

    // Writing changed nothing.
    EXPECT_TRUE(rules.IsActive());
    EXPECT_TRUE(open->IsActive());
    // The flag is false on a rule built in memory and stays so after writing, but it is true on
    // the one read back.
    EXPECT_FALSE(open->mbVersionHasAgents);
    ASSERT_EQ(open->mConditionalProperties.mParentList.size(), 1u);
    EXPECT_EQ(open->mhLogicProps, logic);

    Handle<Rules> read(String("set.rules"));
    ASSERT_NE(read.GetObject(), nullptr);
    EXPECT_FALSE(read->IsActive());
    EXPECT_EQ(read->mhLogicProps.GetObjectName(), "logic.prop");
    ASSERT_EQ(read->mRuleMap.size(), 2u);
    Rule *back = read->GetRule("open");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mName, "open");
    // The rule was active when written, yet it comes back with eDisabled; the any-mode flag
    // survives beside the initial ones.
    EXPECT_EQ(back->mFlags.mFlags, Rule::eInitialFlags | Rule::eAnyMode | Rule::eDisabled);
    EXPECT_TRUE(back->mbVersionHasAgents);
    // The set of rules keeps the name logic.prop as its own handle, but the rule inside it is tied
    // to the game logic's set instead.
    EXPECT_EQ(back->mhLogicProps, GetGameLogicProps());
    EXPECT_EQ(*back->mConditionalProperties.GetKeyValue<int>("a", false), 1);
    ASSERT_EQ(back->mAgentInfo.mCount, 1);
    EXPECT_EQ(back->mAgentInfo.mpHead->mAgentName, "Guy");
    EXPECT_EQ(*back->mAgentInfo.mpHead->mActionProperties.GetKeyValue<int>("mood", false), 2);
    EXPECT_EQ(read->GetRule("close")->mAgentInfo.mCount, 0);
}

TEST_F(RuleTest, ARuleWrittenWithoutAgentsGainsAnEmptyAgentBlock) {
    Rule rule;
    rule.mName = "old";
    rule.mConditionalProperties.SetKeyValue("a", 1);
    // The layout from before agents: the members alone.
    ASSERT_TRUE(Stream("old.rule", rule, MetaStream::eMode_Write, &Meta::MetaOperation_Serialize));

    Rule read;
    ASSERT_TRUE(Stream("old.rule", read, MetaStream::eMode_Read));
    // Reading the old layout succeeds with no agents and marks the rule as having them, so writing
    // it again produces the agent block.
    EXPECT_TRUE(read.mbVersionHasAgents);
    EXPECT_EQ(read.mAgentInfo.mCount, 0);
    EXPECT_EQ(*read.mConditionalProperties.GetKeyValue<int>("a", false), 1);
    ASSERT_TRUE(Stream("new.rule", read, MetaStream::eMode_Write));

    // Read as members alone, the new file has the agent block left over: its size and a count of 0.
    Rule members;
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String("new.rule"), MetaStream::eMode_Read));
    // The plain member serializer stops where the members end, which leaves the stream standing at
    // the start of the agent block.
    Meta::MetaOperation_Serialize(&members, MetaClassDescription_Typed<Rule>::GetMetaClassDescription(), nullptr,
                                  &stream);
    EXPECT_TRUE(members.mbVersionHasAgents);
    // Two little-endian words, whatever the host's byte order.
    uint8_t block[8];
    // Four bytes of size and four of count. The size word counts itself, so an empty block says 8,
    // not 4.
    ASSERT_EQ(stream.GetBytesLeft(), 8);
    stream.serialize_bytes(block, 8);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 8), (std::vector<uint8_t>{8, 0, 0, 0, 0, 0, 0, 0}));
}

} // namespace
