/*
 * Checks the records a node owns, each found by type and name: look-up, creation on demand, order
 * of release, version numbers and generated names. Part writes its name to gDestroyed when it is
 * destroyed, which lets a test read the order of release from outside. Tests that compare this log
 * clear it first.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "meta/MetaHelpers.h"
#include "scene/Node.h"

namespace {

// Shared by the whole process: Parts destroyed in other tests leave their names here as well.
std::vector<std::string> gDestroyed;

struct Part {
    Part() = default;
    explicit Part(const char *name) : mName(name) {}
    ~Part() { gDestroyed.push_back(mName); }
    static MetaClassDescription *InternalGetMetaClassDescription() {
        // No members are described; the look-ups here need the type only to tell records apart.
        return MetaHelpers::Register<Part>([](MetaClassDescription &) {});
    }
    std::string mName = "made";
};

struct OtherPart {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<OtherPart>([](MetaClassDescription &) {});
    }
    int mValue = 0;
};

TEST(ObjOwnerTest, LookupIsByTypeAndExactName) {
    gDestroyed.clear();
    Ptr<Node> node = Node::Allocate();
    Part *standard = node->AddObjData(new Part("standard"), String());
    Part *named = node->AddObjData(new Part("named"), String("Head"));
    EXPECT_EQ(node->GetObjData<Part>(String(), false), standard);
    EXPECT_EQ(node->GetObjData<Part>("Head", false), named);
    EXPECT_EQ(node->GetObjData<Part>("head", false), nullptr);
    // A Part is stored as "Head", but type and name must both match, so asking for another type
    // finds nothing.
    EXPECT_EQ(node->GetObjData<OtherPart>("Head", false), nullptr);

    // Asked with create twice: one new record, the same object both times.
    OtherPart *made = node->GetObjData<OtherPart>("Head", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(node->GetObjData<OtherPart>("Head", true), made);
    // Two Parts and one OtherPart: neither the failed look-ups nor the second request with create
    // added a record.
    EXPECT_EQ(node->GetObjDataList().mCount, 3);
}

TEST(ObjOwnerTest, RecordsAreReleasedNewestFirst) {
    gDestroyed.clear();
    {
        // The only pointer to the node goes at the end of this block, which frees the node and
        // with it the records.
        Ptr<Node> node = Node::Allocate();
        node->AddObjData(new Part("first"), String());
        node->AddObjData(new Part("second"), String());
        node->AddObjDataAnon(new Part("third"));
    }
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"third", "second", "first"}));

    gDestroyed.clear();
    Ptr<Node> node = Node::Allocate();
    node->AddObjData(new Part("a"), String());
    node->AddObjData(new Part("b"), String());
    // Same order as when the node dies, but the node lives on with an empty list.
    node->DeleteAllObjData();
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(node->GetObjDataList().mCount, 0);
}

// Users keep what they found on an owner while its version stays: every change gives a new one,
// and no two owners share one, also a new owner where an old one was.
TEST(ObjOwnerTest, TheVersionChangesWithTheRecordsAndNeverRepeats) {
    Ptr<Node> node = Node::Allocate();
    Ptr<Node> other = Node::Allocate();
    EXPECT_NE(node->GetObjDataVersion(), other->GetObjDataVersion());
    uint32_t seen = node->GetObjDataVersion();
    node->GetObjData<Part>(String(), false);
    EXPECT_EQ(node->GetObjDataVersion(), seen) << "a look-up changes nothing";
    node->AddObjData(new Part("a"), String());
    EXPECT_NE(node->GetObjDataVersion(), seen);
    seen = node->GetObjDataVersion();
    node->GetObjData<OtherPart>(String(), true);
    EXPECT_NE(node->GetObjDataVersion(), seen) << "made on demand";
    seen = node->GetObjDataVersion();
    node->DeleteAllObjData();
    EXPECT_NE(node->GetObjDataVersion(), seen);
    seen = node->GetObjDataVersion();
    // Kept only to compare addresses; it is not followed after the node is freed.
    const Node *old = node.get();
    node = nullptr;
    Ptr<Node> again = Node::Allocate();
    EXPECT_TRUE(again.get() != old || again->GetObjDataVersion() != seen) << "a new node where the old one was";
    // An allocator may hand out the same address again. Someone who remembers address and version
    // would then take the new node for the old one, so the version must differ even when the
    // address does not.
    EXPECT_NE(again->GetObjDataVersion(), seen);
}

TEST(ObjOwnerTest, AnonymousNamesAreUniqueEightDigitHex) {
    Ptr<Node> node = Node::Allocate();
    node->AddObjDataAnon(new Part());
    node->AddObjDataAnon(new Part());
    const LinkedList<ObjOwner::ObjData> &records = node->GetObjDataList();
    // With two records the head and the tail are the two just added.
    const std::string first = records.mpHead->mName.c_str();
    const std::string second = records.mpTail->mName.c_str();
    // regex_match must cover the whole name, so a shorter number, lower-case digits or further
    // characters fail.
    EXPECT_TRUE(std::regex_match(first, std::regex("anon[0-9A-F]{8}"))) << first;
    EXPECT_TRUE(std::regex_match(second, std::regex("anon[0-9A-F]{8}"))) << second;
    EXPECT_NE(first, second);
}

} // namespace
