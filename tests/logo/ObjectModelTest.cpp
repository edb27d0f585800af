// The logo library's object model: strings, boxed integers, containers and type tags.
#include "logo/Core/Array_.h"
#include "logo/Core/BaseString.h"
#include "logo/Core/TypedMap.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

using Tovik::String_;

TEST(LogoString, ReserveGrowsExactlyAndNeverShrinks) {
    String_ text;
    // A new string has no storage yet, but CStr still gives a valid empty text.
    EXPECT_EQ(text.Capacity(), 0u);
    EXPECT_STREQ(text.CStr(), "");
    ASSERT_TRUE(text.Reserve(9));
    // Nine characters and the closing zero make 10. The later request for 3 is already met and
    // changes nothing.
    EXPECT_EQ(text.Capacity(), 10u);
    text.Reserve(3);
    EXPECT_EQ(text.Capacity(), 10u);
}

TEST(LogoString, FormatReplacesAndCutsAt1022) {
    String_ text("something long enough");
    text.Format("letter%d", 3);
    EXPECT_STREQ(text.CStr(), "letter3");
    const std::string long2000(2000, 'x');
    text.Format("%s", long2000.c_str());
    EXPECT_EQ(text.Length(), 1022u);

    text.Assign(text);
    EXPECT_EQ(text.Length(), 1022u) << "assigning a string to itself";
    String_ joined = "ab" + String_("cd");
    // The argument points into the string's own buffer, which has to grow for the result. The old
    // text must stay readable until it has been copied.
    joined.Append(joined.CStr()); // its own text
    EXPECT_STREQ(joined.CStr(), "abcdabcd");
    EXPECT_STREQ((String_("x") + "y").CStr(), "xy");
}

TEST(LogoString, KeysOrderByteWise) {
    Tovik::TypedMap<String_, int> names;
    names[String_("zeta")] = 1;
    names[String_("Zeta")] = 2;
    names[String_("alpha")] = 3;
    std::string order;
    for (const auto &entry : names)
        order += std::string(entry.first.CStr()) + " ";
    // Capitals have smaller byte values than small letters, so "Zeta" comes before "alpha".
    EXPECT_EQ(order, "Zeta alpha zeta ");
    EXPECT_NE(names.Find("alpha"), nullptr);
    EXPECT_EQ(names.Find("beta"), nullptr);
}

TEST(LogoObjectModel, TagsArraysAndDescriptions) {
    Tovik::Array_ array;
    EXPECT_EQ(array.Cast(Tovik::kTagArray), &array);
    // A cast gives the object itself for its own tag and for the base tag, and null for a tag it
    // does not carry.
    EXPECT_EQ(array.Cast(Tovik::kTagBase), &array);
    Tovik::Int_ boxed(4);
    EXPECT_EQ(boxed.Cast(Tovik::kTagArray), nullptr);
    EXPECT_EQ(boxed.Cast(Tovik::kTagBase), &boxed);

    char expected[64];
    // The description contains the object's address, so the expected text has to be built at run
    // time, with capital hex digits and no padding.
    std::snprintf(expected, sizeof expected, "BaseObject 0x%" PRIXPTR, reinterpret_cast<uintptr_t>(&boxed));
    EXPECT_STREQ(boxed.Describe()->CStr(), expected);

    Tovik::TypedArray<int> numbers;
    for (int i = 0; i < 3; ++i)
        numbers.Append(i);
    // Elements are kept by index, and Append uses the count as its index. Reading element 5 adds
    // it to 0, 1 and 2, which makes the count 4. Appending 40 therefore fills index 4 and raises
    // the count to 5, and appending 50 lands on index 5, which exists, so the count stays at 5.
    numbers[5];
    EXPECT_EQ(numbers.Count(), 4u) << "reading element 5 inserts it";
    numbers.Append(40);
    EXPECT_EQ(numbers[4], 40);
    numbers.Append(50);
    EXPECT_EQ(numbers[5], 50) << "the next append replaces element 5";
    EXPECT_EQ(numbers.Count(), 5u);
}
