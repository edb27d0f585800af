/*
 * Checks that live Periodic objects are updated newest first and that the walk copes with objects
 * leaving and joining its list midway. Each Probe adds its name to the shared gUpdates, which a
 * test clears before a walk and then compares with the expected order.
 */
#include "script/Periodic.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> gUpdates;

class Probe : public Periodic {
public:
    explicit Probe(std::string name, std::function<void()> action = {})
        : mName(std::move(name)), mAction(std::move(action)) {}
    void Update() override {
        // The name is recorded before the action runs, because an action may delete this very
        // probe.
        gUpdates.push_back(mName);
        if (mAction)
            mAction();
    }

    std::string mName;
    std::function<void()> mAction;
};

} // namespace

TEST(Periodic, TheNewestObjectIsUpdatedFirstAndALeftObjectNoMore) {
    gUpdates.clear();
    {
        Probe a("a"), b("b");
        auto *c = new Probe("c");
        EXPECT_EQ(Periodic::List().mCount, 3);
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"c", "b", "a"}));
        delete c;
        gUpdates.clear();
        Periodic::UpdateAll();
        EXPECT_EQ(gUpdates, (std::vector<std::string>{"b", "a"}));
    }
    EXPECT_EQ(Periodic::List().mCount, 0);
    EXPECT_EQ(Periodic::List().mpHead, nullptr);
}

TEST(Periodic, TheWalkSurvivesObjectsMadeAndDestroyedDuringIt) {
    gUpdates.clear();
    Probe *later = nullptr;
    Probe *made = nullptr;
    Probe oldest("oldest");
    auto *next = new Probe("next");
    // Declared ahead of the Probe because the action captures the pointer by reference and reads
    // it only once the walk calls it, after the assignment.
    Probe *self = nullptr;
    // Updated first: destroys itself and the object the walk would visit next, and makes a new one.
    self = new Probe("self", [&] {
        delete next;
        next = nullptr;
        made = new Probe("made");
        delete self;
    });
    Periodic::UpdateAll();
    EXPECT_EQ(gUpdates, (std::vector<std::string>{"self", "oldest"})) << "the new object waits a frame";

    gUpdates.clear();
    later = made;
    Periodic::UpdateAll();
    EXPECT_EQ(gUpdates, (std::vector<std::string>{"made", "oldest"}));
    delete later;
}
