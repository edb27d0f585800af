/*
 * Exercises an array that keeps spare, unconstructed capacity, together with the container
 * interface it shares with a simpler array. Most tests store an element type that counts its live
 * objects, and the fixture demands a count of zero at the end, so a leaked or doubly destroyed
 * element fails the test even when the values look right. Small helpers build an array from a list
 * and read its values back for comparison.
 */
#include "core/DCArray.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/SimpleDCArray.h"
#include "core/String.h"

namespace {

// Counts live objects, so that every constructed element is seen destroyed exactly once.
struct Tracked {
    static inline int sLive = 0;
    int value = -1;
    Tracked() { ++sLive; }
    explicit Tracked(int v) : value(v) { ++sLive; }
    Tracked(const Tracked &o) : value(o.value) { ++sLive; }
    // Assignment replaces a value in an object that already exists, so it must not touch the
    // count.
    Tracked &operator=(const Tracked &) = default;
    ~Tracked() { --sLive; }
};

class DCArrayTest : public ::testing::Test {
protected:
    void SetUp() override { Tracked::sLive = 0; }
    // The test's own arrays are destroyed before this runs, so anything other than zero means
    // constructions and destructions did not balance.
    void TearDown() override { EXPECT_EQ(Tracked::sLive, 0); }
};

template <typename A>
std::vector<int> Values(const A &a) {
    std::vector<int> out;
    // Stops at the size, not the capacity, because the slots beyond it hold no objects.
    for (int32_t i = 0; i < a.mSize; ++i)
        out.push_back(a.mpStorage[i].value);
    return out;
}

DCArray<Tracked> Make(std::initializer_list<int> values) {
    DCArray<Tracked> a;
    for (int v : values)
        a.Push_Back(Tracked(v));
    return a;
}

} // namespace

TEST_F(DCArrayTest, GrowsFrom10To20To40) {
    DCArray<Tracked> a;
    EXPECT_EQ(a.mSize, 0);
    EXPECT_EQ(a.mCapacity, 10);
    std::vector<int32_t> capacities;
    for (int i = 0; i < 21; ++i) {
        a.Push_Back(Tracked(i));
        capacities.push_back(a.mCapacity);
    }
    // Index 9 is the state after the tenth push, which still fits; the eleventh makes the capacity
    // 20.
    EXPECT_EQ(capacities[9], 10);
    EXPECT_EQ(capacities[10], 20);
    EXPECT_EQ(capacities[19], 20);
    EXPECT_EQ(capacities[20], 40);
    EXPECT_EQ(a.mpStorage[20].value, 20);
    EXPECT_EQ(a.mpStorage[0].value, 0);
    // 21 objects live in a capacity of 40: spare slots are not constructed.
    EXPECT_EQ(Tracked::sLive, 21);
}

TEST_F(DCArrayTest, CopiesHoldExactlyTheCount) {
    const DCArray<Tracked> empty;
    DCArray<Tracked> copy(empty);
    // Copying an empty array gives capacity 0, not the initial 10, and growth from there starts at
    // 4 and then doubles.
    EXPECT_EQ(copy.mCapacity, 0);
    std::vector<int32_t> capacities;
    for (int i = 0; i < 5; ++i) {
        copy.Push_Back();
        capacities.push_back(copy.mCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 4, 4, 4, 8}));

    DCArray<Tracked> big;
    // The argument is a change in capacity, not a new total: 10 + 30 = 40.
    big.Resize(30);
    EXPECT_EQ(big.mCapacity, 40);
    big = Make({1, 2, 3});
    // Assignment sizes the storage to the source's count, so the capacity falls from 40 to 3.
    EXPECT_EQ(big.mCapacity, 3);
    EXPECT_EQ(Values(big), (std::vector<int>{1, 2, 3}));
    auto &same = big;
    big = same; // assigning itself keeps the elements
    EXPECT_EQ(Values(big), (std::vector<int>{1, 2, 3}));
}

TEST_F(DCArrayTest, ResizeShrinksAndDropsTrailingElements) {
    DCArray<Tracked> a = Make({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    a.Resize(0);
    EXPECT_EQ(a.mCapacity, 10);
    // Capacity goes from 10 to 6, and the four elements past it are destroyed, as the live count
    // confirms.
    a.Resize(-4);
    EXPECT_EQ(a.mCapacity, 6);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Tracked::sLive, 6);
    // A change that would take the capacity below zero stops at zero, and the array can still grow
    // again.
    a.Resize(-100);
    EXPECT_EQ(a.mCapacity, 0);
    EXPECT_EQ(a.mSize, 0);
    a.Push_Back(Tracked(7));
    EXPECT_EQ(Values(a), (std::vector<int>{7}));
}

TEST_F(DCArrayTest, PushBackOfItsOwnElementWhileGrowing) {
    DCArray<Tracked> a = Make({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The array is full, so this push replaces the storage its argument lives in. The value has to
    // be taken before the old element is destroyed.
    a.Push_Back(a.mpStorage[3]);
    EXPECT_EQ(a.mpStorage[10].value, 3);
}

TEST_F(DCArrayTest, AddElementInsertsAtPositions) {
    DCArray<Tracked> a = Make({1, 2});
    // With no value given, a default-constructed element goes in, here with value -1.
    a.AddElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Values(a), (std::vector<int>{-1, 1, 2}));
    const Tracked x(9);
    a.AddElement(3, nullptr, &x, nullptr); // the count appends, as the script insert does
    EXPECT_EQ(Values(a), (std::vector<int>{-1, 1, 2, 9}));
    // The source is an element of the same array, and the insertion moves it up from position 3 to
    // 4. The new element must still receive its 9.
    a.AddElement(2, nullptr, &a.mpStorage[3], nullptr);
    EXPECT_EQ(Values(a), (std::vector<int>{-1, 1, 9, 2, 9}));
    a.AddElement(-1, nullptr, &x, nullptr);
    // With five elements, positions 0 to 5 are accepted; -1 and 6 are ignored.
    a.AddElement(6, nullptr, &x, nullptr);
    EXPECT_EQ(a.mSize, 5);
}

TEST_F(DCArrayTest, RemoveElementShiftsDownAndIgnoresBadPositions) {
    DCArray<Tracked> a = Make({1, 2, 3});
    a.RemoveElement(0);
    EXPECT_EQ(Values(a), (std::vector<int>{2, 3}));
    EXPECT_EQ(Tracked::sLive, 2);
    // The last position is so large that, times a 4-byte element, it wraps to 0 in 32 bits; it has
    // to be rejected as a position, not as an address.
    for (int32_t bad : {-1, 2, 5, 1 << 30})
        a.RemoveElement(bad);
    EXPECT_EQ(Values(a), (std::vector<int>{2, 3}));
    a.RemoveElement(1);
    EXPECT_EQ(Values(a), (std::vector<int>{2}));
    DCArray<Tracked> empty;
    empty.RemoveElement(0);
    EXPECT_EQ(empty.mSize, 0);
}

TEST(ContainerInterfaceArrays, InterfaceAnswers) {
    DCArray<String> a;
    SimpleDCArray<String> s;
    for (ContainerInterface *c : {static_cast<ContainerInterface *>(&a), static_cast<ContainerInterface *>(&s)}) {
        EXPECT_EQ(c->GetNumElements(), 0);
        EXPECT_EQ(c->GetElement(0), nullptr);
        EXPECT_FALSE(c->IsKeyed());
        EXPECT_EQ(c->GetContainerKeyClassDescription(), nullptr);
        // The name is built from the number alone, without a range check, so even -1 gets one.
        EXPECT_EQ(c->GetElementName(-1), "Element: -1");
        EXPECT_EQ(c->GetElementName(7), "Element: 7");
        const String v("x");
        c->AddElement(c->GetNumElements(), nullptr, &v, nullptr);
        c->AddElement(c->GetNumElements(), nullptr, nullptr, nullptr);
        EXPECT_EQ(c->GetNumElements(), 2);
        EXPECT_EQ(*static_cast<String *>(c->GetElement(0)), "x");
        EXPECT_EQ(*static_cast<String *>(c->GetElement(1)), "");
        EXPECT_EQ(c->GetElement(-1), nullptr);
        EXPECT_EQ(c->GetElement(2), nullptr);
    }
    // The interface must sit at the very start of the object, so that a pointer to either is the
    // same address.
    EXPECT_EQ(static_cast<void *>(static_cast<ContainerInterface *>(&a)), static_cast<void *>(&a));
    EXPECT_EQ(static_cast<void *>(static_cast<ContainerInterface *>(&s)), static_cast<void *>(&s));
    EXPECT_EQ(s.GetContainerDataClassDescription(), nullptr);
    EXPECT_EQ(s.mCapacity, 10);
}
