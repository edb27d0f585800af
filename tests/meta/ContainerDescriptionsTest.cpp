/*
 * Checks how each container type is described, streamed and checksummed. Most tests write a
 * container with the stream fixture and compare the raw body, or hand-build a body with BytesOf
 * and read it into a container that may already hold elements. Reading adds to what is there and
 * does not replace it, and several expected sizes rest on that. Damaged or truncated bodies have
 * tests of their own, because a count that cannot be right is refused while a run of numbers that
 * ends early is partly kept. Checksum and element-name tests register the intrinsic operations
 * first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Crc32.h"
#include "meta/ContainerDescriptions.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaObjectState.h"
#include "tests/meta/StreamFixture.h"
#include "tests/meta/DescriptionQueries.h"

namespace container_test {

// An element for LinkedList, which needs the links that ListNode supplies. Just value is
// registered, so the links do not enter the checksum. The member storage is static because the
// description stays linked to it after the lambda has returned.
struct Node : ListNode<Node> {
    int32_t value = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Node>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<int> value;
            MetaHelpers::AddMember(description, value, "value",
                                   MetaHelpers::MemberOffset<Node>(&Node::value));
        });
    }
};

// A class holding a container of every family that is written, and a linked list, which is not.
struct Holder {
    DCArray<DCArray<int>> nested;
    Map<String, float> weights;
    LinkedList<Node> nodes;
    List<String> names;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Holder>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<DCArray<DCArray<int>>> nested;
            static MetaHelpers::MemberStorage<Map<String, float>> weights;
            static MetaHelpers::MemberStorage<LinkedList<Node>> nodes;
            static MetaHelpers::MemberStorage<List<String>> names;
            MetaHelpers::AddMember(description, nested, "nested",
                                   MetaHelpers::MemberOffset<Holder>(&Holder::nested));
            MetaHelpers::AddMember(description, weights, "weights",
                                   MetaHelpers::MemberOffset<Holder>(&Holder::weights));
            MetaHelpers::AddMember(description, nodes, "nodes",
                                   MetaHelpers::MemberOffset<Holder>(&Holder::nodes));
            MetaHelpers::AddMember(description, names, "names",
                                   MetaHelpers::MemberOffset<Holder>(&Holder::names));
        });
    }
};

// Never written: elements of it carry no data.
struct Pointerish {
    void *p = nullptr;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Pointerish>([](MetaClassDescription &description) {
            // With this flag set, an element takes no bytes in the stream, so a count of such
            // elements cannot be compared with the bytes that remain.
            description.mFlags |= MetaClassDescription::kNotSerialized;
        });
    }
};

} // namespace container_test

using namespace container_test;

namespace {

using ContainerDescriptionsTest = StreamFixture;

// Performs the object state operation on the container and returns the checksum gathered in state.
// The default operation is passed along for types that have none of their own in the slot.
template <class C> uint32_t StateOf(C &container) {
    Meta::ObjectState state;
    PerformMetaOperation(&container, Describe<C>(), nullptr, MetaOp_ObjectStateID,
                         &Meta::MetaOperation_ObjectState, &state);
    return state.mCRC;
}

// Passing an earlier result as crc continues that checksum, so nested calls give the checksum of
// the pieces laid end to end.
uint32_t Crc(uint32_t crc, const void *data, size_t size) {
    return ComputeCrc32(crc, data, static_cast<uint32_t>(size));
}

} // namespace

// Each row gives a description's exact flags, its member names in order, and the slots it fills
// itself. Slot 20 is serialization, as the check on its name below shows. LinkedList leaves that
// slot empty, which fits its absence from the stream in the class test further down.
TEST_F(ContainerDescriptionsTest, FamiliesCarryTheirFlagsMembersAndOperations) {
    const struct {
        MetaClassDescription *description;
        uint32_t flags;
        std::vector<std::string> members;
        std::vector<int> operations;
    } families[] = {
        {Describe<DCArray<String>>(),
         0x100,
         {"Baseclass_ContainerInterface", "mSize", "mCapacity"},
         {4, 15, 20}},
        {Describe<DArray<int>>(), 0, {"mSize", "mCapacity"}, {15, 20}},
        {Describe<SArray<int, 3>>(), 0, {}, {20}},
        {Describe<Map<String, String>>(), 0x100, {"Baseclass_ContainerInterface"}, {4, 15, 20}},
        {Describe<Set<String>>(), 0x100, {"Baseclass_ContainerInterface"}, {4, 20}},
        {Describe<List<String>>(), 0, {}, {15, 20}},
        {Describe<LinkedList<Node>>(), 1, {}, {15}},
    };
    for (const auto &family : families) {
        EXPECT_EQ(family.description->mFlags, family.flags) << family.description->mpTypeName;
        EXPECT_EQ(MemberNames(family.description), family.members) << family.description->mpTypeName;
        EXPECT_EQ(OwnOperations(family.description), family.operations) << family.description->mpTypeName;
    }
    EXPECT_STREQ(Describe<DCArray<String>>()->mMetaOperations[20]->mpOpName, "\"MetaOp_Serialize\"");
    // The container interface is registered as an ordinary first member that carries a base class
    // flag. CastToBase finds it there and returns the map's own address. List registers no such
    // member, so the same cast gives null.
    const MetaMemberDescription *base = Describe<Map<String, String>>()->mpFirstMember;
    EXPECT_EQ(base->mFlags, 0x10u);
    EXPECT_EQ(base->GetMemberClassDescription(), Describe<ContainerInterface>());
    using StringMap = Map<String, String>;
    StringMap map;
    EXPECT_EQ(Describe<StringMap>()->CastToBase(&map, Describe<ContainerInterface>()), &map);
    List<String> list;
    EXPECT_EQ(Describe<List<String>>()->CastToBase(&list, Describe<ContainerInterface>()), nullptr);
}

TEST_F(ContainerDescriptionsTest, ArraysWriteACountAndAppendWhenRead) {
    DCArray<int> numbers;
    for (int value : {3, 7, 9})
        numbers.Push_Back(value);
    ASSERT_TRUE(Write("numbers.bin", numbers));
    // The first 3 is the element count and the second is the first element.
    EXPECT_EQ(Body("numbers.bin"), BytesOf(3, 3, 7, 9));

    DCArray<int> fresh;
    ASSERT_TRUE(Read("numbers.bin", fresh));
    EXPECT_EQ(fresh.mSize, 3);
    // Three elements end in a capacity of 10, not 3, so DCArray does not reserve exactly what the
    // count asks for.
    EXPECT_EQ(fresh.mCapacity, 10);
    DCArray<int> held;
    held.Push_Back(1);
    ASSERT_TRUE(Read("numbers.bin", held));
    // The 1 that was there before the read stays in front of the three elements from the stream.
    EXPECT_EQ(std::vector<int>(held.mpStorage, held.mpStorage + held.mSize), (std::vector<int>{1, 3, 7, 9}));

    WriteBody("many.bin", BytesOf(25, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                  20, 21, 22, 23, 24));
    DCArray<int> grown;
    ASSERT_TRUE(Read("many.bin", grown));
    EXPECT_EQ(grown.mSize, 25);
    // 40 is what doubling from 10 gives once 25 elements no longer fit in 20. Reserving by the
    // count would have given 25.
    EXPECT_EQ(grown.mCapacity, 40);

    DArray<int> plain;
    plain.Append() = 5;
    plain.Append() = 7;
    ASSERT_TRUE(Write("plain.bin", plain));
    EXPECT_EQ(Body("plain.bin"), BytesOf(2, 5, 7));
    WriteBody("three.bin", BytesOf(3, 4, 5, 6));
    DArray<int> reserved;
    ASSERT_TRUE(Read("three.bin", reserved));
    // Unlike DCArray, DArray ends with exactly the capacity that the count calls for.
    EXPECT_EQ(reserved.mCapacity, 3);
    EXPECT_EQ(reserved.mpStorage[2], 6);

    // The length of an SArray is part of its type, so no count goes before the elements: four
    // numbers give a body of four numbers.
    SArray<int, 4> fixed{{1, 2, 3, 4}};
    ASSERT_TRUE(Write("fixed.bin", fixed));
    EXPECT_EQ(Body("fixed.bin"), BytesOf(1, 2, 3, 4));

    // Neither count may lead to an element being read, so the 42 that follows must not turn up in
    // the array. The result of Read is not checked here, just the size.
    for (const int32_t count : {0, -1}) {
        WriteBody("none.bin", BytesOf(count, 42));
        DCArray<int> untouched;
        Read("none.bin", untouched);
        EXPECT_EQ(untouched.mSize, 0);
    }
}

TEST_F(ContainerDescriptionsTest, MapsAndSetsWriteInOrderAndMergeWhenRead) {
    // The keys go in as b, then a, so a body that starts with a shows that the order comes from
    // the keys and not from insertion.
    Map<String, float> weights;
    weights["b"] = 2.0f;
    weights["a"] = 1.0f;
    ASSERT_TRUE(Write("weights.bin", weights));
    // These are the bit patterns of 1.0f and 2.0f. Each pair is a key, made of a 4-byte length and
    // its characters, followed by the four bytes of its value.
    const Bytes one = BytesOf(0x3F800000), two = BytesOf(0x40000000);
    Bytes expected = BytesOf(2, 1, "a");
    expected.insert(expected.end(), one.begin(), one.end());
    const Bytes b = BytesOf(1, "b");
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), two.begin(), two.end());
    EXPECT_EQ(Body("weights.bin"), expected);

    // The stream holds a = 5.0, x = 1.0 and x = 2.0. Merged into a = 1.0 and c = 3.0, it replaces
    // a, leaves c alone and adds x once, which makes three entries from a count of three.
    WriteBody("merge.bin", BytesOf(3, 1, "a", 0x40A00000, 1, "x", 0x3F800000, 1, "x", 0x40000000));
    Map<String, float> held;
    held["a"] = 1.0f;
    held["c"] = 3.0f;
    ASSERT_TRUE(Read("merge.bin", held));
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(held["a"], 5.0f);
    EXPECT_EQ(held["c"], 3.0f);
    EXPECT_EQ(held["x"], 2.0f); // a repeated key ends with its later value

    Set<String> set;
    set.insert("b");
    set.insert("a");
    ASSERT_TRUE(Write("set.bin", set));
    EXPECT_EQ(Body("set.bin"), BytesOf(2, 1, "a", 1, "b"));
    // The count is the number of elements in the stream, not the final size: x appears twice, so
    // three elements read leave two in the set.
    WriteBody("dups.bin", BytesOf(3, 1, "x", 1, "x", 1, "y"));
    Set<String> read;
    ASSERT_TRUE(Read("dups.bin", read));
    EXPECT_EQ(read.size(), 2u);
}

TEST_F(ContainerDescriptionsTest, ContainersInsideAClass) {
    Holder holder;
    // The outer array gets one inner array that holds 4 and one that is empty, so the body must
    // also show how an empty inner array is written.
    holder.nested.Push_Back().Push_Back(4);
    holder.nested.Push_Back();
    holder.weights["w"] = 0.5f;
    Node node;
    holder.nodes.AddTail(&node);
    holder.names.push_back("first");
    ASSERT_TRUE(Write("holder.bin", holder));
    // Each member block starts with its size, which includes the four bytes of the size itself.
    // For nested that is 20: size 4, outer count 4, the inner array holding 4 takes 8, and the
    // empty one takes 4 for its zero count. For weights it is 17: size, count, a 5-byte key and a
    // 4-byte float. For names it is also 17: size, count and 9 bytes for the length and text of
    // "first".
    Bytes expected =
        BytesOf(4 + 4 + 8 + 4, 2, 1, 4, 0, 4 + 4 + 5 + 4, 1, 1, "w", 0x3F000000, 4 + 4 + 9, 1, 5, "first");
    EXPECT_EQ(Body("holder.bin"), expected); // no trace of the linked list

    Holder back;
    back.names.push_back("zero");
    ASSERT_TRUE(Read("holder.bin", back));
    ASSERT_EQ(back.nested.mSize, 2);
    EXPECT_EQ(back.nested.mpStorage[0].mpStorage[0], 4);
    EXPECT_EQ(back.nested.mpStorage[1].mSize, 0);
    EXPECT_EQ(back.weights["w"], 0.5f);
    // Reading appends to the list as well, so "zero" stays in front and "first" comes after it.
    EXPECT_EQ(back.names.size(), 2u);
    EXPECT_EQ(back.names.front(), "zero");
    EXPECT_EQ(back.nodes.mCount, 0);
}

TEST_F(ContainerDescriptionsTest, ObjectStateVisitsElementsInOrder) {
    // The elements are visited through their own types' operations, so those must be registered
    // before any checksum is taken.
    RegisterIntrinsicObjectState();
    DCArray<int> numbers;
    numbers.Push_Back(1);
    numbers.Push_Back(2);
    const int32_t values[] = {1, 2};
    // The checksum covers the bytes of the two elements and nothing else. The count is left out,
    // and for the same reason an empty array gives 0.
    EXPECT_EQ(StateOf(numbers), Crc(0, values, sizeof values));
    DCArray<int> empty;
    EXPECT_EQ(StateOf(empty), 0u);

    Map<String, float> map;
    map["b"] = 2.0f;
    map["a"] = 1.0f;
    const float one = 1.0f, two = 2.0f;
    // Pairs are taken in key order, each as the key's characters without length or terminator,
    // then the four bytes of the value.
    EXPECT_EQ(StateOf(map), Crc(Crc(Crc(Crc(0, "a", 1), &one, 4), "b", 1), &two, 4));

    Set<String> set;
    set.insert("x");
    EXPECT_EQ(StateOf(set), 0u); // a set adds nothing

    Node first, second;
    first.value = 10;
    second.value = 20;
    LinkedList<Node> nodes;
    nodes.AddTail(&first);
    nodes.AddTail(&second);
    const int32_t order[] = {10, 20};
    // Each node adds its registered value, in the order in which AddTail linked the nodes.
    EXPECT_EQ(StateOf(nodes), Crc(0, order, sizeof order));
}

// Counts are held against the rest of the stream.
TEST_F(ContainerDescriptionsTest, DamagedCountsFailTheRead) {
    // The count claims 1000 elements while eight bytes follow. It is refused before an element is
    // added, so the array stays empty.
    WriteBody("huge.bin", BytesOf(1000, 1, 2));
    DCArray<int> array;
    EXPECT_FALSE(Read("huge.bin", array));
    EXPECT_EQ(array.mSize, 0);
    EXPECT_TRUE(HasLineStartingWith("Read: \"" + std::string(PathOf("huge.bin").c_str()) +
                                    "\" holds a bad element count (1000)"));

    WriteBody("negative.bin", BytesOf(-5));
    Map<String, float> map;
    EXPECT_FALSE(Read("negative.bin", map));

    // Inner counts too: the outer array stops at the first damage.
    WriteBody("nested.bin", BytesOf(3, 1, 7, 0x7FFFFFFF, 1));
    // The outer count is 3. The first inner array reads as {7}, and the second claims 0x7FFFFFFF
    // elements with four bytes left. The outer array keeps the element in which the damage was
    // found and does not go on to the third, which leaves a size of 2.
    DCArray<DCArray<int>> nested;
    EXPECT_FALSE(Read("nested.bin", nested));
    EXPECT_EQ(nested.mSize, 2);

    // Elements that carry no data can only be held to a fixed limit.
    WriteBody("empty.bin", BytesOf(3));
    DCArray<Pointerish> pointers;
    EXPECT_TRUE(Read("empty.bin", pointers));
    EXPECT_EQ(pointers.mSize, 3);
    // One more than the limit is refused with nothing added, while the count of 3 above is
    // accepted although no bytes follow it.
    WriteBody("absurd.bin", BytesOf(MetaStream::kMaxCountWithoutData + 1));
    DCArray<Pointerish> absurd;
    EXPECT_FALSE(Read("absurd.bin", absurd));
    EXPECT_EQ(absurd.mSize, 0);
}

// A run of numbers cut short by the end of the file keeps the numbers read and the one it ended
// in, that one's missing bytes zero.
TEST_F(ContainerDescriptionsTest, ANumberArrayCutShortKeepsWhatWasRead) {
    // The count says three numbers, but after the 7 there are just two bytes. Unlike the count of
    // 1000 above, this one is let through, and the shortage shows while the elements are read.
    WriteBody("short.bin", BytesOf(3, 7, "\x05\x06"));
    DCArray<int> array;
    array.Push_Back(42);
    EXPECT_FALSE(Read("short.bin", array));
    // 42 was there before, 7 is whole, and the cut number takes the third place. Its low bytes 05
    // and 06 with zeros above them give 0x0605. The third number that the count promised is not
    // added.
    ASSERT_EQ(array.mSize, 3);
    EXPECT_EQ(array.mpStorage[0], 42);
    EXPECT_EQ(array.mpStorage[1], 7);
    EXPECT_EQ(array.mpStorage[2], 0x0605);
    EXPECT_EQ(array.mCapacity, 10);

    DArray<int> plain;
    EXPECT_FALSE(Read("short.bin", plain));
    ASSERT_EQ(plain.mSize, 2);
    EXPECT_EQ(plain.mpStorage[0], 7);
    EXPECT_EQ(plain.mpStorage[1], 0x0605);

    // Whole numbers up to the end: the next one reads as zero.
    WriteBody("even.bin", BytesOf(3, 7, 8));
    DCArray<int> even;
    // Two whole numbers follow a count of 3. The third finds no bytes at all, yet it is still
    // added as zero before the read reports failure.
    EXPECT_FALSE(Read("even.bin", even));
    ASSERT_EQ(even.mSize, 3);
    EXPECT_EQ(even.mpStorage[1], 8);
    EXPECT_EQ(even.mpStorage[2], 0);
}

TEST_F(ContainerDescriptionsTest, KeyedElementsAreNamedByTheirKeysText) {
    // Element names are made by the key type's text conversion, so that has to be registered
    // first.
    RegisterIntrinsicToString();
    Map<String, float> byName;
    byName["b"] = 2.0f;
    byName["a"] = 1.0f;
    Map<int, String> byNumber;
    byNumber[-7] = "x";
    // The index follows key order, not insertion order: a was inserted second but is element 0.
    EXPECT_EQ(byName.GetElementName(0), "a");
    EXPECT_EQ(byName.GetElementName(1), "b");
    EXPECT_EQ(byNumber.GetElementName(0), "-7");
    // This map has one entry, so index 1 is past its end and gives an empty name.
    EXPECT_EQ(byNumber.GetElementName(1), "");
}
