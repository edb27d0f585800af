// The elements scripts add to a container are charged to the scripts' memory limit for as long as
// the container keeps them: every way the owner's code removes an element gives its charge back,
// elements of the owner's cost nothing, and the container's end gives back what is left.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/DCArray.h"
#include "core/HeldForScripts.h"
#include "core/Map.h"
#include "core/Set.h"
#include "core/String.h"

namespace {

// Each script element is charged a power of two, so that a sum names which of them are left.
constexpr size_t kA = 100, kC = 200, kE = 400;

// Owner "b" and "d" between script elements "a", "c" and "e", at positions 0 to 4.
void FillArray(DCArray<String> &array) {
    const String a("a"), c("c"), e("e");
    array.AddHeldElement(0, &a, kA);
    array.Push_Back(String("b"));
    array.AddHeldElement(2, &c, kC);
    array.Push_Back(String("d"));
    array.AddHeldElement(4, &e, kE);
}

void FillSet(Set<String> &set) {
    const String a("a"), c("c"), e("e");
    set.insert(String("b"));
    set.AddHeldElement(0, &a, kA);
    set.AddHeldElement(0, &c, kC);
    set.insert(String("d"));
    set.AddHeldElement(0, &e, kE);
}

std::string Joined(const DCArray<String> &array) {
    std::string text;
    for (int32_t i = 0; i < array.mSize; ++i)
        text += array.mpStorage[i].c_str();
    return text;
}

std::string Joined(const Set<String> &set) {
    std::string text;
    for (const String &element : set)
        text += element.c_str();
    return text;
}

// What the owner's code does to a container filled by FillArray or FillSet, what it leaves and
// what stays charged.
template <class Container> struct OwnerCase {
    const char *what;
    std::function<void(Container &)> owner;
    const char *left;
    size_t held;
};

// Each case on a container filled anew: a copy holds nothing, the owner's code leaves what the case
// says charged, and the container's end gives back the rest.
template <class Container, size_t N>
void ExpectEachCaseCharged(const OwnerCase<Container> (&cases)[N], void (*fill)(Container &)) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = HeldForScripts::Bytes();
        {
            Container container;
            fill(container);
            const Container copy = container;
            EXPECT_EQ(copy.HeldForScriptsBytes(), 0u);
            c.owner(container);
            EXPECT_EQ(Joined(container), c.left);
            EXPECT_EQ(container.HeldForScriptsBytes(), c.held);
            EXPECT_EQ(HeldForScripts::Bytes(), before + c.held);
        }
        EXPECT_EQ(HeldForScripts::Bytes(), before);
    }
}

} // namespace

TEST(ContainerHeldElements, EveryRemovalOfAnArrayGivesBackTheChargeOfTheScriptElementsItTakes) {
    const OwnerCase<DCArray<String>> cases[] = {
        {"nothing", [](DCArray<String> &) {}, "abcde", kA + kC + kE},
        {"a script element", [](DCArray<String> &a) { a.RemoveElement(2); }, "abde", kA + kE},
        {"an owner element, then the one that moved down to its place",
         [](DCArray<String> &a) {
             a.RemoveElement(1);
             a.RemoveElement(1);
         },
         "ade", kA + kE},
        {"after an insertion in front, the element it moved up",
         [](DCArray<String> &a) {
             const String x("x");
             a.AddElement(0, nullptr, &x, nullptr);
             a.RemoveElement(1);
         },
         "xbcde", kC + kE},
        {"the last element, then a push into its place",
         [](DCArray<String> &a) {
             a.RemoveElement(4);
             a.Push_Back(String("y"));
         },
         "abcdy", kA + kC},
        {"the positions a shrink cuts off", [](DCArray<String> &a) { a.Resize(2 - a.mCapacity); }, "ab", kA},
        {"every element, by an assignment", [](DCArray<String> &a) { a = DCArray<String>(); }, "", 0},
        {"the positions cut off by code that lowers the count itself, at the next push",
         [](DCArray<String> &a) {
             for (int32_t i = 2; i < a.mSize; ++i)
                 a.mpStorage[i].~String();
             a.mSize = 2;
             a.Push_Back(String("z"));
         },
         "abz", kA},
        {"the same at the next removal",
         [](DCArray<String> &a) {
             a.mpStorage[4].~String();
             a.mSize = 4;
             a.RemoveElement(0);
         },
         "bcd", kC},
    };
    ExpectEachCaseCharged(cases, &FillArray);
}

TEST(ContainerHeldElements, EveryRemovalOfASetGivesBackTheChargeOfTheScriptElementsItTakes) {
    const OwnerCase<Set<String>> cases[] = {
        {"nothing", [](Set<String> &) {}, "abcde", kA + kC + kE},
        {"an equal element, which a set does not take twice",
         [](Set<String> &s) {
             const String c("c");
             EXPECT_FALSE(s.AddHeldElement(0, &c, 1000));
         },
         "abcde", kA + kC + kE},
        {"by position", [](Set<String> &s) { s.RemoveElement(0); }, "bcde", kC + kE},
        {"by iterator, after an owner element went in before it",
         [](Set<String> &s) {
             s.insert(String("0"));
             s.erase(s.find(String("c")));
         },
         "0abde", kA + kE},
        {"by value", [](Set<String> &s) { EXPECT_EQ(s.erase(String("e")), 1u); }, "abcd", kA + kC},
        {"a value it does not hold", [](Set<String> &s) { EXPECT_EQ(s.erase(String("q")), 0u); }, "abcde",
         kA + kC + kE},
        {"a range", [](Set<String> &s) { s.erase(s.begin(), s.find(String("d"))); }, "de", kE},
        {"extracted", [](Set<String> &s) { EXPECT_FALSE(s.extract(String("a")).empty()); }, "bcde", kC + kE},
        {"cleared", [](Set<String> &s) { s.clear(); }, "", 0},
        {"by an assignment", [](Set<String> &s) { s = Set<String>(); }, "", 0},
        {"swapped away, and the other set cleared",
         [](Set<String> &s) {
             Set<String> other;
             other.insert(String("k"));
             s.swap(other);
             EXPECT_EQ(other.HeldForScriptsBytes(), kA + kC + kE);
             other.erase(String("a"));
             EXPECT_EQ(other.HeldForScriptsBytes(), kC + kE);
         },
         "k", 0},
    };
    ExpectEachCaseCharged(cases, &FillSet);
}

TEST(ContainerHeldElements, AMapTakesNothingByPositionAndAnArrayNothingPastItsEnd) {
    const size_t before = HeldForScripts::Bytes();
    const String value("v");
    Map<String, String> map;
    EXPECT_FALSE(map.AddHeldElement(0, &value, kA));
    EXPECT_TRUE(map.empty());
    DCArray<String> array;
    EXPECT_FALSE(array.AddHeldElement(1, &value, kA));
    EXPECT_FALSE(array.AddHeldElement(-1, &value, kA));
    EXPECT_EQ(array.mSize, 0);
    EXPECT_EQ(HeldForScripts::Bytes(), before);
}
