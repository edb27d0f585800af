/*
 * Pins down the descriptions of the basic value types: flags, sizes, operations, and the members
 * with their labels and limits. Members turns a description's linked list into a vector of plain
 * records, so that one comparison covers names, types and order together. Where a type has an
 * equivalence operation or script locks, the test also runs them on real objects. The last test
 * turns to the version record and to how its array grows.
 */
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/ContainerInterface.h"
#include "core/MetaEquivalence.h"
#include "core/Polar.h"
#include "core/Transform.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaMemberDescription.h"
#include "meta/PerformMetaOperation.h"
#include "meta/SerializedVersionInfo.h"
#include "tests/meta/DescriptionQueries.h"

namespace {

// The texts are held as strings, so they are compared by content, while type is compared by
// address: the same description object is required.
struct Member {
    std::string name;
    const MetaClassDescription *type;
    std::string label, min, max;
};

std::vector<Member> Members(const MetaClassDescription *description) {
    std::vector<Member> members;
    // Follows the links from the first member, so the result is in list order. A missing text
    // becomes an empty string, and an expected "" therefore covers both a null and an empty one.
    for (const MetaMemberDescription *m = description->mpFirstMember; m; m = m->mpNextMember)
        members.push_back({m->mpName, m->GetMemberClassDescription(), m->mpDescription ? m->mpDescription : "",
                           m->mpMinValue ? m->mpMinValue : "", m->mpMaxValue ? m->mpMaxValue : ""});
    return members;
}

// Placed in the same namespace as Member, where the vector comparison inside EXPECT_EQ can find it
// by argument-dependent lookup.
bool operator==(const Member &a, const Member &b) {
    return a.name == b.name && a.type == b.type && a.label == b.label && a.min == b.min && a.max == b.max;
}

using ValueTypeDescriptions = NamedTypesTest;

} // namespace

TEST_F(ValueTypeDescriptions, ColorIsFlaggedLabelledAndBounded) {
    MetaClassDescription *color = Describe<Color>();
    EXPECT_EQ(Describe<Color>(), color);
    EXPECT_EQ(color->mFlags, 6u);
    EXPECT_EQ(color->mClassSize, sizeof(Color));
    EXPECT_EQ(OwnOperations(color), std::vector<int>{MetaOp_EquivalenceID});
    EXPECT_STREQ(color->mMetaOperations[MetaOp_EquivalenceID]->mpOpName, "\"MetaOp_EquivalenceID\"");
    MetaClassDescription *real = Describe<float>();
    EXPECT_EQ(Members(color), (std::vector<Member>{{"r", real, "Red", "0.0", "1.0"},
                                                   {"g", real, "Green", "0.0", "1.0"},
                                                   {"b", real, "Blue", "0.0", "1.0"},
                                                   {"a", real, "Alpha", "0.0", "1.0"}}));

    // Two colours that differ in alpha alone are not equivalent.
    Color a(0.1f, 0.2f, 0.3f, 1.0f), b(0.1f, 0.2f, 0.3f, 0.5f);
    // Holds the result and the object to compare with; the first object is the one handed to
    // PerformMetaOperation.
    Meta::Equivalence equivalence{false, &b};
    PerformMetaOperation(&a, color, nullptr, MetaOp_EquivalenceID, nullptr, &equivalence);
    EXPECT_FALSE(equivalence.mbEqual);
    // The result starts as false again, so it can only become true if the operation compares the
    // members and sets it.
    equivalence = {false, &a};
    PerformMetaOperation(&a, color, nullptr, MetaOp_EquivalenceID, nullptr, &equivalence);
    EXPECT_TRUE(equivalence.mbEqual);
}

TEST_F(ValueTypeDescriptions, PolarBoundingBoxAndTransform) {
    MetaClassDescription *real = Describe<float>();
    MetaClassDescription *polar = Describe<Polar>();
    EXPECT_EQ(polar->mFlags, 0u);
    EXPECT_EQ(OwnOperations(polar), std::vector<int>{MetaOp_EquivalenceID});
    EXPECT_EQ(Members(polar), (std::vector<Member>{{"mR", real, "Distance (r)", "", ""},
                                                   {"mTheta", real, "Yaw Radians (theta)", "", ""},
                                                   {"mPhi", real, "Pitch Radians (phi)", "", ""}}));
    // The angles differ by 2e-6, about 34 float steps at 0.5, so the difference survives rounding;
    // the two are still expected to count as different.
    Polar p(1.0f, 0.5f, 0.25f), q(1.0f, 0.5f + 2e-6f, 0.25f);
    Meta::Equivalence equivalence{false, &q};
    PerformMetaOperation(&p, polar, nullptr, MetaOp_EquivalenceID, nullptr, &equivalence);
    EXPECT_FALSE(equivalence.mbEqual);

    MetaClassDescription *box = Describe<BoundingBox>();
    EXPECT_EQ(box->mFlags, 2u);
    EXPECT_TRUE(OwnOperations(box).empty());
    EXPECT_EQ(Members(box), (std::vector<Member>{{"mMin", Describe<Vector3>(), "", "", ""},
                                                 {"mMax", Describe<Vector3>(), "", "", ""}}));
    // The second member is checked because its offset is not 0, unlike that of the first.
    EXPECT_EQ(box->mpFirstMember->mpNextMember->mOffset, static_cast<int32_t>(offsetof(BoundingBox, mMax)));

    MetaClassDescription *transform = Describe<Transform>();
    EXPECT_EQ(transform->mFlags, 0u);
    EXPECT_EQ(Members(transform), (std::vector<Member>{{"mRot", Describe<Quaternion>(), "", "", ""},
                                                       {"mTrans", Describe<Vector3>(), "", "", ""}}));
    EXPECT_EQ(transform->mpFirstMember->mpNextMember->mOffset, static_cast<int32_t>(offsetof(Transform, mTrans)));

    // None of the three has a base class, so each answers null for a foreign type. The same Polar
    // serves as the object in all three rounds.
    for (MetaClassDescription *description : {polar, box, transform}) {
        Polar object;
        EXPECT_EQ(description->CastToBase(&object, Describe<Color>()), nullptr);
    }
}

TEST_F(ValueTypeDescriptions, IntrinsicTypesCarryFlagsAndSizeOnly) {
    // Expected flags and size for each type. The numbers, characters and d_bool share flags 6,
    // String has 4 and a bare pointer 0. d_long and d_ulong are 4 bytes even where the platform's
    // long has 8.
    const struct {
        MetaClassDescription *description;
        uint32_t flags;
        uint32_t size;
    } cases[] = {
        {Describe<char>(), 6, 1},           {Describe<unsigned char>(), 6, 1}, {Describe<short>(), 6, 2},
        {Describe<unsigned short>(), 6, 2}, {Describe<int>(), 6, 4},           {Describe<unsigned int>(), 6, 4},
        {Describe<d_long>(), 6, 4},         {Describe<d_ulong>(), 6, 4},       {Describe<float>(), 6, 4},
        {Describe<double>(), 6, 8},         {Describe<d_bool>(), 6, 1},        {Describe<String>(), 4, sizeof(String)},
        {Describe<void *>(), 0, sizeof(void *)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.description->mFlags, c.flags);
        EXPECT_EQ(c.description->mClassSize, c.size);
        // No members and no operations of their own: nothing beyond the flags and size
        // distinguishes these descriptions here.
        EXPECT_EQ(c.description->mpFirstMember, nullptr);
        EXPECT_TRUE(OwnOperations(c.description).empty());
    }
}

TEST_F(ValueTypeDescriptions, ContainerInterfaceHasScriptLocksThatDoNothing) {
    MetaClassDescription *description = Describe<ContainerInterface>();
    EXPECT_EQ(description->mFlags, 0u);
    EXPECT_EQ(OwnOperations(description), (std::vector<int>{MetaOp_ScriptLockID, MetaOp_ScriptUnlockID}));
    EXPECT_STREQ(description->mMetaOperations[MetaOp_ScriptLockID]->mpOpName, "\"MetaOp_ScriptLockID\"");
    DCArray<int> array;
    array.Push_Back(4);
    // The array is passed with its base class's description. Both operations run without
    // arguments, and the one element must still be there with its value 4.
    PerformMetaOperation(&array, description, nullptr, MetaOp_ScriptLockID, nullptr, nullptr);
    PerformMetaOperation(&array, description, nullptr, MetaOp_ScriptUnlockID, nullptr, nullptr);
    EXPECT_EQ(array.mSize, 1);
    EXPECT_EQ(array.mpStorage[0], 4);
}

TEST_F(ValueTypeDescriptions, VersionMemberRecordAndItsArray) {
    MetaClassDescription *description = Describe<SerializedVersionInfo::MemberDesc>();
    EXPECT_EQ(description->mFlags, 0u);
    EXPECT_TRUE(OwnOperations(description).empty());
    // Lists all five members in order, none with a label or limits.
    EXPECT_EQ(Members(description), (std::vector<Member>{{"mName", Describe<String>(), "", "", ""},
                                                         {"mType", Describe<String>(), "", "", ""},
                                                         {"mbBlocked", Describe<d_bool>(), "", "", ""},
                                                         {"mSize", Describe<int>(), "", "", ""},
                                                         {"mVersionCrc", Describe<d_ulong>(), "", "", ""}}));

    SerializedVersionInfo info;
    EXPECT_EQ(info.mMembers.mSize, 0);
    // A new record has room for ten members before any is added, so the first ten pushes need no
    // growth.
    EXPECT_EQ(info.mMembers.mCapacity, 10);
    EXPECT_TRUE(info.mFileName.empty() && info.mTypeName.empty());
    EXPECT_EQ(info.mVersionCrc, 0u);
    EXPECT_FALSE(info.mbBlocked);
    // Eleven pushes exceed the capacity of 10 by one, and the array doubles to 20.
    for (int i = 0; i < 11; ++i)
        info.mMembers.Push_Back();
    EXPECT_EQ(info.mMembers.mCapacity, 20);
    // Index 10 is the eleventh element, the first one past the original room; it must be as empty
    // as a freshly made record.
    const SerializedVersionInfo::MemberDesc &record = info.mMembers.mpStorage[10];
    EXPECT_TRUE(record.mName.empty() && record.mType.empty());
    EXPECT_FALSE(record.mbBlocked);

    DCArray<SerializedVersionInfo::MemberDesc> empty;
    // A negative resize of an empty array must not upset later growth: the next push still gives a
    // capacity of 4.
    empty.Resize(-10);
    empty.Push_Back();
    EXPECT_EQ(empty.mCapacity, 4);
    // Four more make five elements, one over the capacity of 4, which doubles to 8.
    for (int i = 0; i < 4; ++i)
        empty.Push_Back();
    EXPECT_EQ(empty.mCapacity, 8);
}
