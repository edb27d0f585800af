/*
 * Checks whether a resource file that cannot be found is reported, how often, and in whose name. A
 * scope makes a requester current on its thread; the tests look names up and ask for objects
 * inside and outside such scopes, then compare the captured warnings with the exact lines
 * expected. What has been reported is remembered between lookups, so that memory is cleared around
 * every fixture test and before every table case.
 */
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "resource/CachedObjInterface.h"
#include "resource/MissingResourceReport.h"
#include "resource/ResourceRequester.h"
#include "tests/resource/ResourceFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

// Keeps the pointer and copies no characters, so the text must outlive the requester; the tests
// pass string literals.
class NamedRequester final : public ResourceRequester {
public:
    explicit NamedRequester(const char *name) : mName(name) {}
    void Describe(std::string &out) const override { out += mName; }

private:
    const char *mName;
};

class ResourceRequesterTest : public ResourceTest {
protected:
    // Cleared on both sides: a name reported by an earlier test in the same process would
    // otherwise stay silent here, and names reported here would do the same to a later test.
    ResourceRequesterTest() { MissingResourceReport::ForgetForTests(); }
    ~ResourceRequesterTest() override { MissingResourceReport::ForgetForTests(); }

    // Matches the tag anywhere in a line and keeps the order, so the comparisons fail on a surplus
    // line as well as on a missing one.
    std::vector<std::string> Warnings() {
        std::vector<std::string> warnings;
        for (const std::string &line : log.Lines())
            if (line.find("[Resource]") != std::string::npos)
                warnings.push_back(line);
        return warnings;
    }

    LogCapture log;
};

TEST(ResourceRequester, ScopesNestAndRestoreTheRequesterBefore) {
    const NamedRequester outer("outer"), inner("inner");
    ASSERT_EQ(ResourceRequester::Current(), nullptr);
    {
        const ResourceRequester::Scope first(outer);
        {
            const ResourceRequester::Scope second(inner);
            EXPECT_EQ(ResourceRequester::Current(), &inner);
            // Each thread has its own: a loading thread asks for nobody's sake while a call runs here.
            const ResourceRequester *elsewhere = &inner;
            // The variable starts as the inner requester, so a null afterwards proves that the
            // thread wrote it; the join comes before the read.
            std::thread([&elsewhere] { elsewhere = ResourceRequester::Current(); }).join();
            EXPECT_EQ(elsewhere, nullptr);
        }
        EXPECT_EQ(ResourceRequester::Current(), &outer);
    }
    EXPECT_EQ(ResourceRequester::Current(), nullptr);
}

// Who asks, and when, for a resource whose file is nowhere.
TEST_F(ResourceRequesterTest, AMissingResourceSomeoneNeedsIsNamedOnceWithWhoAskedFirst) {
    const NamedRequester script("AudioPlay (game.lua:3)"), other("SoundPlay (game.lua:9)");
    struct Case {
        const char *what;
        const ResourceRequester *atRetrieve; // current while the name becomes a record
        const ResourceRequester *atUse;      // current while the object is asked for
        bool looksUpAgain;                   // whether the name is looked up again at use
        const char *expected;                // the warning, or null for none
    };
    const Case cases[] = {
        {"nobody asks: a probe", nullptr, nullptr, false, nullptr},
        {"asked for by name", &script, nullptr, false,
         "\"gone.scene\" was not found (asked for by AudioPlay (game.lua:3))"},
        {"asked for when used", nullptr, &script, true,
         "\"gone.scene\" was not found (asked for by AudioPlay (game.lua:3))"},
        {"only used within a call that did not name it", nullptr, &script, false, nullptr},
        {"the first asker is named", &script, &other, true,
         "\"gone.scene\" was not found (asked for by AudioPlay (game.lua:3))"},
        {"an optional lookup", &ResourceRequester::Optional(), &ResourceRequester::Optional(), true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases use the same name. Without this, only the first case that expects a warning
        // would get one.
        MissingResourceReport::ForgetForTests();
        log.Clear();
        Ptr<CachedObjInterface> record;
        {
            // The optional opens a scope only when the case names a requester and still closes it
            // at the brace. No scope at all and the Optional() requester are different cases.
            std::optional<ResourceRequester::Scope> asking;
            if (c.atRetrieve)
                asking.emplace(*c.atRetrieve);
            record = manager.RetrieveObject("gone.scene");
        }
        ASSERT_TRUE(record);
        // Three uses, so that a warning given at every use would show as extra lines.
        for (int use = 0; use < 3; ++use) {
            std::optional<ResourceRequester::Scope> asking;
            if (c.atUse)
                asking.emplace(*c.atUse);
            if (c.looksUpAgain) {
                EXPECT_EQ(manager.RetrieveObject("gone.scene"), record);
            }
            EXPECT_EQ(record->GetHandleObjectPointer(), nullptr);
        }
        const std::vector<std::string> expected =
            c.expected ? std::vector<std::string>{std::string("WARNING [Resource] ") + c.expected}
                       : std::vector<std::string>{};
        EXPECT_EQ(Warnings(), expected);
        // The next case needs the name to become a record anew, under its own requester.
        manager.RemoveCachedObject("gone.scene");
    }
}

TEST_F(ResourceRequesterTest, AProbedNameIsNamedWhenSomeoneNeedsItAndOnlyOnceAnyCase) {
    const NamedRequester script("SceneOpen (game.lua:1)");
    Ptr<CachedObjInterface> probed = manager.RetrieveObject("gone.scene");
    EXPECT_EQ(probed->GetHandleObjectPointer(), nullptr);
    EXPECT_TRUE(Warnings().empty());
    {
        const ResourceRequester::Scope asking(script);
        EXPECT_EQ(manager.RetrieveObject("gone.scene"), probed);
        // Another record of the name in other case is the same file to the author.
        Ptr<CachedObjInterface> again = manager.RetrieveObject("GONE.scene");
        ASSERT_TRUE(again);
        EXPECT_NE(again, probed);
        // The first request for an object under a scope, and so the one that warns: the expected
        // line has this spelling, not that of the lookup before it.
        EXPECT_EQ(again->GetHandleObjectPointer(), nullptr);
    }
    // This record was looked up for the script too, but its name differs only in case from the one
    // reported, so no second line follows.
    EXPECT_EQ(probed->GetHandleObjectPointer(), nullptr);
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"WARNING [Resource] \"GONE.scene\" was not found (asked for by SceneOpen (game.lua:1))"});
}

TEST_F(ResourceRequesterTest, AResourceNamedByAnotherNamesThatOneAndAPresentFileIsNoWarning) {
    WriteSet("room.prop", {"gone.prop"});
    {
        std::ofstream("damaged.prop", std::ios::binary) << "not a stream";
    }
    const NamedRequester script("SceneOpen (game.lua:1)");
    Handle<PropertySet> room, damaged;
    {
        const ResourceRequester::Scope asking(script);
        room = String("room.prop");
        damaged = String("damaged.prop");
    }
    // The scope has ended, yet the file loads now; only the handles were set while the script was
    // asking.
    PropertySet *set = room.GetObject();
    ASSERT_NE(set, nullptr);
    int value = 0;
    // The search goes on into the parents and so reaches the missing one.
    set->GetKeyValue("anything", value, true);
    Set<Handle<PropertySet>> parents;
    set->GetParents(parents, false);
    for (const Handle<PropertySet> &parent : parents)
        EXPECT_EQ(parent.GetObject(), nullptr);
    EXPECT_EQ(damaged.GetObject(), nullptr);
    // One line for three files: the missing parent is charged to the set that lists it, not to the
    // script, and the damaged file gives no object but does exist.
    EXPECT_EQ(Warnings(),
              std::vector<std::string>{"WARNING [Resource] \"gone.prop\" was not found (asked for by \"room.prop\")"});
}

} // namespace
