/*
 * Checks the intrinsic operations for text conversion, mouse wheel, checksum and equivalence, and
 * the defaults that stand in where a type has none. Small helpers perform one operation each on a
 * copy of their argument and return what it left behind: the changed value, the text, the checksum
 * or the equality flag. The helpers start from recognizable values so that an operation that did
 * nothing can be told apart. Plain plays the class without operations of its own, and its messages
 * are looked up among the captured console lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Crc32.h"
#include "core/MetaEquivalence.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/MetaConvertFromInfo.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaInterpolation.h"
#include "meta/MetaObjectState.h"
#include "tests/meta/StreamFixture.h"

namespace intrinsic_test {

// Has a registered member but installs no operations, so calls on it reach the defaults. The
// offset can be a literal 0 because value is the first member.
struct Plain {
    int32_t value = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Plain>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<int> value;
            MetaHelpers::AddMember(description, value, "value", 0);
        });
    }
};

} // namespace intrinsic_test

using namespace intrinsic_test;

namespace {

class IntrinsicOperationsTest : public StreamFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first. The registrations then fill the types' slots, without
        // which the helpers below would reach the defaults they pass.
        StreamFixture::SetUp();
        RegisterIntrinsicToString();
        RegisterIntrinsicFromString();
        RegisterIntrinsicMouseWheel();
        RegisterIntrinsicObjectState();
        RegisterIntrinsicEquivalence();
    }
};

template <class T> std::string ToString(T value) {
    // The starting text comes back when the type has no conversion, which is how the check on char
    // recognizes the default.
    String text("untouched");
    PerformMetaOperation(&value, Describe<T>(), nullptr, MetaOp_ToStringID, &Meta::NullMetaOperation, &text);
    return text.c_str();
}

// The parsed value replaces start. If the type has no conversion, start comes back unchanged, so a
// caller can pick a start value that differs from the expected result.
template <class T> T FromString(const char *text, T start = T()) {
    String input(text);
    PerformMetaOperation(&start, Describe<T>(), nullptr, MetaOp_FromStringID, &Meta::NullMetaOperation,
                         &input);
    return start;
}

template <class T> bool Equal(T a, T b) {
    Meta::Equivalence args;
    args.mpOther = &b;
    PerformMetaOperation(&a, Describe<T>(), nullptr, MetaOp_EquivalenceID, &Meta::MetaOperation_Equivalence,
                         &args);
    return args.mbEqual;
}

// The member and the trace flag matter for the line that tracing prints. Without them the checksum
// is worked out silently.
template <class T>
uint32_t State(T value, const MetaMemberDescription *member = nullptr, bool trace = false) {
    Meta::ObjectState state;
    state.mbTrace = trace;
    PerformMetaOperation(&value, Describe<T>(), member, MetaOp_ObjectStateID,
                         &Meta::MetaOperation_ObjectState, &state);
    return state.mCRC;
}

// The bounds travel as text in the member description, for int as well as float. The wheel delta
// is carried in the user data pointer itself, so that argument is a number and must not be
// followed as an address.
template <class T> T Wheel(T value, int32_t delta, const char *min = nullptr, const char *max = nullptr) {
    MetaMemberDescription member;
    member.mpMinValue = min;
    member.mpMaxValue = max;
    PerformMetaOperation(&value, Describe<T>(), &member, MetaOp_MouseWheelID, nullptr,
                         reinterpret_cast<void *>(static_cast<intptr_t>(delta)));
    return value;
}

} // namespace

TEST_F(IntrinsicOperationsTest, TextConversions) {
    EXPECT_EQ(ToString(d_bool(true)), "True");
    // Any nonzero byte counts as true, not just 1.
    d_bool two;
    two.mValue = 2;
    EXPECT_EQ(ToString(two), "True");
    EXPECT_EQ(ToString(d_bool(false)), "False");
    EXPECT_EQ(ToString(-12), "-12");
    EXPECT_EQ(ToString(1.5f), "1.500000");
    // The value is printed as a signed 32-bit number. Reading "-1" back gives 4294967295 again, as
    // checked below, so the round trip loses nothing.
    EXPECT_EQ(ToString(d_ulong(4294967295u)), "-1");
    EXPECT_EQ(ToString(String("text")), "text");
    EXPECT_EQ(ToString('c'), "untouched"); // char has none: the default leaves the text

    for (const char *word : {"true", "1", "True", "TRUE", "t", "T"})
        EXPECT_TRUE(FromString<d_bool>(word)) << word;
    // These start from true, so a false result shows that the word was parsed and the old value
    // overwritten. A leading space or mixed case such as "tRue" is not accepted.
    for (const char *word : {" true", "tRue", "yes", "", "0"})
        EXPECT_FALSE(FromString<d_bool>(word, d_bool(true))) << word;
    // Leading blanks are skipped, and parsing stops at the first character that does not fit. Text
    // without a number gives 0 and does not keep the old value, as the start values 5 and 3.0
    // show.
    EXPECT_EQ(FromString<int>("42abc"), 42);
    EXPECT_EQ(FromString<int>("  -7"), -7);
    EXPECT_EQ(FromString<int>("abc", 5), 0);
    EXPECT_EQ(FromString<d_ulong>("-1").mValue, 4294967295u);
    EXPECT_EQ(FromString<float>("0.25"), 0.25f);
    EXPECT_EQ(FromString<float>("none", 3.0f), 0.0f);
    EXPECT_EQ(FromString<String>("copy"), "copy");
    EXPECT_EQ(FromString<short>("12", 3), 3); // no operation: unchanged
}

TEST_F(IntrinsicOperationsTest, MouseWheelStepsWithinBounds) {
    // An int moves by 1 and stops at the bounds.
    EXPECT_EQ(Wheel(1, 1, "0.0", "1.0"), 1);
    EXPECT_EQ(Wheel(1, -1, "0.0", "1.0"), 0);
    EXPECT_EQ(Wheel(0, -1, "0.0", "1.0"), 0);
    EXPECT_EQ(Wheel(5, 0), 4); // a delta of 0 steps down
    // A float moves by 0.05: 0.98 would become 1.03 and is held at 1.0. In the next check a delta
    // of -3 still moves a single step, from 0.5 to 0.45, so the sign counts and not the size.
    EXPECT_EQ(Wheel(0.98f, 1, nullptr, "1.0"), 1.0f);
    EXPECT_EQ(Wheel(0.5f, -3), 0.45f);
}

TEST_F(IntrinsicOperationsTest, ObjectStateAndEquivalenceGoByTheStoredBytes) {
    const int32_t value = 77;
    EXPECT_EQ(State(77), ComputeCrc32(0, &value, 4));
    // d_long adds four bytes, the same as int, whatever the platform's own long takes up.
    EXPECT_EQ(State(d_long(77)), ComputeCrc32(0, &value, 4));
    EXPECT_EQ(State(String("abc")), State(String("abc")));
    // A string adds its characters without length or terminator, so an empty one leaves the
    // checksum at 0.
    EXPECT_EQ(State(String("abc")), ComputeCrc32(0, "abc", 3));
    EXPECT_EQ(State(String()), 0u);
    const double real = 2.5;
    EXPECT_EQ(State(2.5), ComputeCrc32(0, &real, 8));

    // The two zeros compare equal as floats, but their sign bits differ, and equivalence compares
    // the bytes.
    EXPECT_FALSE(Equal(0.0f, -0.0f));
    EXPECT_TRUE(Equal(1.25f, 1.25f));
    EXPECT_TRUE(Equal(String("A"), String("A")));
    EXPECT_FALSE(Equal(String("A"), String("a")));
    EXPECT_TRUE(Equal<unsigned short>(9, 9));

    // A class without its own comparison is told about once and answers "different".
    EXPECT_FALSE(Equal(Plain{1}, Plain{1}));
    EXPECT_FALSE(Equal(Plain{2}, Plain{2}));
    const std::string warning = "Need to implement MetaOperation_Equivalence for \"" +
                                std::string(Describe<Plain>()->mpTypeName) + "\"";
    // Both comparisons of Plain above should have produced a single line between them. Counting
    // exact matches finds a repeated warning as well as a missing one.
    int warnings = 0;
    for (const std::string &line : console.Lines())
        warnings += line == warning;
    EXPECT_EQ(warnings, 1);
}

TEST_F(IntrinsicOperationsTest, ObjectStateTraceNamesClassAndMember) {
    MetaMemberDescription member;
    member.mpName = "mCount";
    const uint32_t crc = State(Plain{5}, &member, true);
    const std::vector<std::string> lines = console.Lines();
    // This has to stop the test when it fails: with fewer than two lines, the unsigned size() - 2
    // below would wrap around.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "State");
    // The trace prints the checksum as a signed number, so one above 0x7FFFFFFF appears as
    // negative. The cast makes the expected text match.
    EXPECT_EQ(lines.back(), "State after - " + std::string(Describe<Plain>()->mpTypeName) + ":mCount - " +
                                std::to_string(static_cast<int32_t>(crc)));
}

TEST_F(IntrinsicOperationsTest, DefaultsOfInterpolationAndConversionChangeNothing) {
    Plain object{3}, other{9};
    Meta::Interpolation blend;
    blend.mFraction = 0.5f;
    blend.mpOther = &other;
    // Called directly and twice, because this default, unlike the one for equivalence, prints its
    // line on each call: two calls, two lines.
    Meta::MetaOperation_Interpolate(&object, Describe<Plain>(), nullptr, &blend);
    Meta::MetaOperation_Interpolate(&object, Describe<Plain>(), nullptr, &blend);
    EXPECT_EQ(object.value, 3);
    int lines = 0;
    for (const std::string &line : console.Lines())
        lines += line ==
                 "Don't know how to MetaInterpolate \"" + std::string(Describe<Plain>()->mpTypeName) + "\"";
    EXPECT_EQ(lines, 2);

    Meta::ConvertFromInfo from;
    from.mpFromObject = &other;
    from.mpFromObjDescription = Describe<Plain>();
    // Source and target have the same type here, and the default still copies nothing: object
    // keeps 3 and does not take the 9.
    Meta::MetaOperation_ConvertFrom(&object, Describe<Plain>(), nullptr, &from);
    EXPECT_EQ(object.value, 3);
}
