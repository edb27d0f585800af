// The script API reference: the committed docs/script-api.md is what the registrations say now,
// and the reference shows every registered function once, with its usage and description.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "script/LuaFunctionRegObject.h"
#include "tools/scriptapi/ScriptApiReference.h"

namespace {

std::string CommittedReference() {
    std::ifstream in(std::string(SOURCE_FOLDER) + "/docs/script-api.md", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first line where the two texts differ, numbered from 1, with both versions of it.
std::string FirstDifference(const std::string &committed, const std::string &registered) {
    std::istringstream a(committed), b(registered);
    std::string x, y;
    for (int line = 1;; ++line) {
        // Both reads happen on every pass, which keeps the two texts in step even after one has
        // ended.
        const bool moreA = static_cast<bool>(std::getline(a, x)), moreB = static_cast<bool>(std::getline(b, y));
        // Texts that differ only in a final newline end up here, since getline drops it: "a\n" and
        // "a" both give one line.
        if (!moreA && !moreB)
            return "no line differs";
        if (!moreA || !moreB || x != y)
            return "line " + std::to_string(line) + ": the file has \"" + (moreA ? x : "(its end)") +
                   "\", the registrations give \"" + (moreB ? y : "(the end)") + "\"";
    }
}

TEST(ScriptApiReference, TheCommittedReferenceIsWhatTheRegistrationsSay) {
    const std::string registered = ScriptApiReference::Markdown();
    const std::string committed = CommittedReference();
    // Comparing inside EXPECT_TRUE keeps a failure from printing both whole texts; the message
    // names the first differing line instead.
    EXPECT_TRUE(committed == registered)
        << "docs/script-api.md is out of date with the registered script functions ("
        << FirstDifference(committed, registered) << "). Write it again with " << ScriptApiReference::kRegenerate
        << " (./run.sh builds WriteScriptApi) and commit it.";
}

TEST(ScriptApiReference, EveryRegisteredFunctionAppearsOnceWithItsTexts) {
    const std::string text = ScriptApiReference::Markdown();
    const auto &functions = LuaFunctionRegObject::RegisteredObjects();
    // Stops the test when few or no functions are registered, as the loop below would pass on an
    // empty list.
    ASSERT_GT(functions.size(), 300u);
    size_t headings = 0;
    // Stepping one past each match lets the search move on to the next heading.
    for (size_t at = 0; (at = text.find("\n### ", at)) != std::string::npos; ++at)
        ++headings;
    EXPECT_EQ(headings, functions.size());
    for (const LuaFunctionRegObject *function : functions) {
        const std::string entry = std::string("\n### ") + function->mpName + "\n\n```\n" + function->mpSignature + "\n";
        // Equal first and last positions rule out a second copy, but also hold when both are npos,
        // so the next check is needed too.
        EXPECT_EQ(text.find(entry), text.rfind(entry)) << function->mpName;
        EXPECT_NE(text.find(entry), std::string::npos) << function->mpName;
    }
    // A description follows its usage after a blank line, line by line, without trailing blanks.
    EXPECT_NE(text.find("### PlayAnimation\n\n```\nPlaybackController PlayAnimation(agent,animation)\n\nPlay an "
                        "animation\n   agent - agent object\n   animation - animation object\n   priotity "
                        "(optional)\n```\n"),
              std::string::npos);
    EXPECT_NE(text.find("### AgentDistanceToAgent\n\n```\nfloat AgentDistanceToAgent(agent1,agent2)\n\nGet the "
                        "distance from one agent to another\n```\n"),
              std::string::npos);
    EXPECT_NE(text.find("- [LuaWalkBoxes](#luawalkboxes) (2)\n"), std::string::npos);
}

} // namespace
