/*
 * Checks the ordered map and set through their typed interface and through ContainerInterface, the
 * view that reaches elements by position and untyped pointer. Positions follow the sort order, so
 * adding or removing one element can shift the position of others. Bad positions must leave the
 * contents as they were, which the tests confirm by the size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Map.h"
#include "core/Set.h"
#include "core/String.h"

TEST(Map, StringKeysOrderByteWise) {
    Map<String, int32_t> m;
    for (const char *k : {"b", "B", "a", "ab", ""})
        m[k] = 1;
    std::vector<String> order;
    for (const auto &kv : m)
        order.push_back(kv.first);
    // The empty string comes first, B (0x42) precedes a (0x61), and a prefix precedes the longer
    // string.
    EXPECT_EQ(order, (std::vector<String>{"", "B", "a", "ab", "b"}));
    m["Key"] = 1;
    m["key"] = 2;
    EXPECT_EQ(m.size(), 7u);
    // Bytes above 0x7F sort after ASCII.
    Map<String, int32_t> high;
    // 0xC3 would be negative as a signed char and sort before z, so the comparison has to work on
    // unsigned bytes.
    high["\xC3\xA9"] = 1;
    high["z"] = 2;
    EXPECT_EQ(high.begin()->first, "z");
}

TEST(Map, PositionsAndBadIndices) {
    Map<int32_t, float> m;
    ContainerInterface *c = &m;
    EXPECT_EQ(c->GetElement(0), nullptr);
    EXPECT_EQ(c->GetElementName(0), "");
    m[7] = 70;
    m[-3] = -30;
    EXPECT_TRUE(c->IsKeyed());
    EXPECT_EQ(c->GetNumElements(), 2);
    // Key 7 is at position 1 because -3 sorts first. m[7] finds an existing key here, so the
    // lookup adds nothing.
    EXPECT_EQ(c->GetElement(1), &m[7]);
    EXPECT_EQ(c->GetElement(0), &m[-3]);
    EXPECT_EQ(c->GetElement(2), nullptr);
    EXPECT_EQ(c->GetElement(-1), nullptr);
    EXPECT_EQ(c->GetElementName(2), "");
    EXPECT_EQ(c->GetElementName(-1), "");
    for (int32_t bad : {-1, 2, 1 << 30})
        c->RemoveElement(bad);
    EXPECT_EQ(m.size(), 2u);
    c->RemoveElement(0);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m.begin()->first, 7);
    EXPECT_EQ(static_cast<void *>(c), static_cast<void *>(&m));
}

TEST(Map, AddElementSetsOrResetsTheValue) {
    Map<String, int32_t> m;
    const String key("k");
    const int32_t five = 5;
    // Position 99 does not matter even in an empty map; the key decides where the value goes.
    m.AddElement(99, &key, &five, nullptr);
    EXPECT_EQ(m[key], 5);
    m.AddElement(0, &key, nullptr, nullptr);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m[key], 0);
    const String other("j");
    m.AddElement(0, &other, nullptr, nullptr);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m[other], 0);
    m.AddElement(0, nullptr, &five, nullptr);
    EXPECT_EQ(m.size(), 2u);

    Map<String, int32_t> copy(m);
    copy[key] = 8;
    EXPECT_EQ(m[key], 0);
}

TEST(Map, UntypedPointerKeysHaveNoNames) {
    Map<void *, int32_t> m;
    int32_t a = 0;
    m[&a] = 1;
    EXPECT_EQ(m.GetElementName(0), "");
}

TEST(Set, ElementsAndPositions) {
    Set<String> s;
    ContainerInterface *c = &s;
    // Unlike the map, the set builds the name from the index without a range check, even while it
    // is empty.
    EXPECT_EQ(c->GetElementName(5), "Element: 5");
    EXPECT_EQ(c->GetElementName(-1), "Element: -1");
    EXPECT_EQ(c->GetElement(0), nullptr);
    const String a("a"), A("A");
    c->AddElement(0, nullptr, &a, nullptr);
    c->AddElement(0, nullptr, &a, nullptr);
    EXPECT_EQ(s.size(), 1u);
    c->AddElement(0, nullptr, &A, nullptr);
    EXPECT_EQ(s.size(), 2u);
    EXPECT_FALSE(c->IsKeyed());
    EXPECT_EQ(c->GetContainerKeyClassDescription(), nullptr);
    EXPECT_EQ(*static_cast<String *>(c->GetElement(0)), "A");
    EXPECT_EQ(*static_cast<String *>(c->GetElement(1)), "a");
    EXPECT_EQ(c->GetElement(2), nullptr);
    EXPECT_EQ(c->GetElement(-1), nullptr);
    c->RemoveElement(-1);
    c->RemoveElement(2);
    EXPECT_EQ(s.size(), 2u);
    c->RemoveElement(0);
    EXPECT_EQ(*s.begin(), "a");
    EXPECT_EQ(static_cast<void *>(c), static_cast<void *>(&s));
}

TEST(Set, DefaultElementsAndCustomOrdering) {
    Set<int32_t *> p;
    // A null element pointer inserts a default element, here a null int32_t pointer; the second
    // call finds it already present.
    p.AddElement(0, nullptr, nullptr, nullptr);
    p.AddElement(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(*p.begin(), nullptr);

    // Elements equal under the ordering are one element.
    struct ByTens {
        // 12 and 15 both give 1 when divided by 10, so neither is less and 12, inserted first,
        // stays; 31 gives 3.
        bool operator()(int32_t a, int32_t b) const { return a / 10 < b / 10; }
    };
    Set<int32_t, ByTens> tens;
    for (int32_t v : {12, 15, 31})
        tens.insert(v);
    EXPECT_EQ(tens.size(), 2u);
    EXPECT_EQ(*tens.begin(), 12);
}
