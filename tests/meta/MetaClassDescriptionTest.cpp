/*
 * Checks how class descriptions are built, linked and found. A typed getter builds its description
 * on first use, puts it at the front of one global list and runs the type's registration, which
 * adds members in order. Lookup by name walks that list and moves the hit to the front, so the
 * checks on list order depend on the exact sequence of calls before them. The remaining tests
 * cover members whose class is found on demand, enumeration values, and who frees descriptions and
 * their version information.
 */
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaEnumDescription.h"
#include "meta/MetaHelpers.h"
#include "meta/NameTable.h"
#include "meta/SerializedVersionInfo.h"
#include "support/ScratchFolder.h"
#include "tests/meta/NamedTypesTest.h"

namespace {

struct A {};
struct B {};
struct C {};

// Registers three members, two of them with the same name; counts its runs and remembers what
// the getter answered while the registration ran.
struct Registered {
    float mFirst = 0;
    int mSecond = 0;
    float mDuplicate = 0;

    // Kept for the whole process, as the description is. A test can therefore expect exactly 1
    // whether or not another test has already built it.
    static int sRuns;
    static bool sSawBuiltDescription;

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Registered>([](MetaClassDescription &description) {
            ++sRuns;
            // Asks for the description while it is still being filled. The getter must return this
            // same object, already marked as initialized, or a type whose registration leads back
            // to itself would start building again without end.
            MetaClassDescription *during = MetaClassDescription_Typed<Registered>::GetMetaClassDescription();
            sSawBuiltDescription = during == &description && during->mbInitialized;
            static MetaHelpers::MemberStorage<float> first, duplicate;
            static MetaHelpers::MemberStorage<int> second;
            MetaHelpers::AddMember(description, first, "mName", MetaHelpers::MemberOffset<Registered>(&Registered::mFirst));
            MetaHelpers::AddMember(description, second, "mSecond",
                                   MetaHelpers::MemberOffset<Registered>(&Registered::mSecond));
            MetaHelpers::AddMember(description, duplicate, "mName",
                                   MetaHelpers::MemberOffset<Registered>(&Registered::mDuplicate));
        });
    }
};
int Registered::sRuns = 0;
bool Registered::sSawBuiltDescription = false;

enum class Mood { Always, Talking, Listening };

// The member is stored as an int32_t, while AddEnumMember records Mood as its type. The test on
// enumeration members checks both sides of this.
struct WithEnum {
    int32_t mMood = 0;

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<WithEnum>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<int> mood;
            MetaMemberDescription &member =
                MetaHelpers::AddEnumMember<Mood>(description, mood, "mMood", MetaHelpers::MemberOffset<WithEnum>(&WithEnum::mMood));
            // Static, because the member keeps these linked in its list of values after the lambda
            // returns.
            static MetaEnumDescription always, talking, listening;
            MetaHelpers::AddEnumValue(member, always, "always", 0);
            MetaHelpers::AddEnumValue(member, talking, "talking", 1);
            MetaHelpers::AddEnumValue(member, listening, "listening", 2);
        });
    }
};

// A member description that counts how often it is asked for its type's description.
struct CountingMember : MetaMemberDescription {
    // Mutable because the override that counts is const.
    mutable int mAsked = 0;
    MetaClassDescription *InternalGetMemberClassDescription() const override {
        ++mAsked;
        return MetaClassDescription_Typed<float>::GetMetaClassDescription();
    }
};

// Takes up to count descriptions from the front of the global list. A shorter list gives a shorter
// result, so a caller that relies on the length has to check it.
std::vector<MetaClassDescription *> Head(int count) {
    std::vector<MetaClassDescription *> head;
    for (MetaClassDescription *d = spFirstMetaClassDescription; d && count-- > 0; d = d->mpNext)
        head.push_back(d);
    return head;
}

std::vector<const char *> MemberNamePointers(const MetaClassDescription *description) {
    std::vector<const char *> names;
    for (const MetaMemberDescription *m = description->mpFirstMember; m; m = m->mpNextMember)
        names.push_back(m->mpName);
    return names;
}

using MetaClassDescriptionTest = NamedTypesTest;

} // namespace

TEST_F(MetaClassDescriptionTest, GlobalListRunsFromLastBuiltAndLookupMovesTheHitToTheFront) {
    ScratchFolder scratch;
    // The table holds pairs of lines, the compiler's name for a type and then the readable one. It
    // is written and selected before the getters run, and the assertion on a's name shows that it
    // was used.
    ScratchFolder::Write("nametable.dat", std::string("i\nint\n") + typeid(A).name() + "\nA\n" + typeid(B).name() +
                                              "\nB\n" + typeid(C).name() + "\nC\n");
    NameTable::SetFileName("nametable.dat"); // the scratch folder's table, in place of the program's

    MetaClassDescription *a = MetaClassDescription_Typed<A>::GetMetaClassDescription();
    MetaClassDescription *b = MetaClassDescription_Typed<B>::GetMetaClassDescription();
    MetaClassDescription *c = MetaClassDescription_Typed<C>::GetMetaClassDescription();
    ASSERT_STREQ(a->mpTypeName, "A");
    // Each new description goes to the front, so building a, b, c gives c, b, a.
    EXPECT_EQ(Head(3), (std::vector<MetaClassDescription *>{c, b, a}));

    // Lookup ignores case. The hit moves to the front and the others keep their order, which turns
    // c, b, a into a, c, b. Finding a again changes nothing, as it is already first.
    EXPECT_EQ(FindMetaClassDescription("a"), a);
    EXPECT_EQ(Head(3), (std::vector<MetaClassDescription *>{a, c, b}));
    EXPECT_EQ(FindMetaClassDescription("A"), a);
    EXPECT_EQ(Head(3), (std::vector<MetaClassDescription *>{a, c, b}));

    // A failed lookup must leave the order alone. "AA" shows that a name which merely begins with
    // a known one does not match.
    EXPECT_EQ(FindMetaClassDescription("D"), nullptr);
    EXPECT_EQ(FindMetaClassDescription("AA"), nullptr);
    EXPECT_EQ(FindMetaClassDescription(""), nullptr);
    EXPECT_EQ(Head(3), (std::vector<MetaClassDescription *>{a, c, b}));
}

TEST_F(MetaClassDescriptionTest, GetterBuildsOnceAndRegistrationSeesTheDescriptionItFills) {
    MetaClassDescription *first = MetaClassDescription_Typed<Registered>::GetMetaClassDescription();
    MetaClassDescription *second = MetaClassDescription_Typed<Registered>::GetMetaClassDescription();
    EXPECT_EQ(first, second);
    // Once the description exists, calling the registration function directly returns it without
    // running the registration again.
    EXPECT_EQ(Registered::InternalGetMetaClassDescription(), first);
    EXPECT_EQ(Registered::sRuns, 1);
    EXPECT_TRUE(Registered::sSawBuiltDescription);
    EXPECT_TRUE(first->mbInitialized);
    EXPECT_EQ(first->mpTypeInfo, &typeid(Registered));
    EXPECT_EQ(first->mClassSize, sizeof(Registered));
    EXPECT_EQ(MemberNamePointers(first), (std::vector<const char *>{"mName", "mSecond", "mName"}));
    // Walks the whole list, because a description linked in twice would not show in the checks
    // above.
    int count = 0;
    for (const MetaClassDescription *d = spFirstMetaClassDescription; d; d = d->mpNext)
        count += d == first;
    EXPECT_EQ(count, 1);
}

TEST_F(MetaClassDescriptionTest, RegistrationCalledBeforeAnyGetterBuildsOnce) {
    // Here the registration function is called first instead of the getter. Both ways must end in
    // one description with three members, not six.
    MetaClassDescription *description = Registered::InternalGetMetaClassDescription();
    EXPECT_EQ(description, MetaClassDescription_Typed<Registered>::GetMetaClassDescription());
    EXPECT_EQ(Registered::sRuns, 1);
    EXPECT_EQ(MemberNamePointers(description).size(), 3u);
}

TEST_F(MetaClassDescriptionTest, MembersKeepRegistrationOrderAndAreFoundByExactName) {
    MetaClassDescription *description = MetaClassDescription_Typed<Registered>::GetMetaClassDescription();
    const MetaMemberDescription *name = description->mpFirstMember;
    const MetaMemberDescription *second = name->mpNextMember;
    const MetaMemberDescription *duplicate = second->mpNextMember;
    for (const MetaMemberDescription *m : {name, second, duplicate})
        EXPECT_EQ(m->mpHostClass, description);
    EXPECT_EQ(duplicate->mpNextMember, nullptr);
    EXPECT_EQ(second->mOffset, static_cast<int32_t>(offsetof(Registered, mSecond)));

    // Two members share this name, and the search returns the one registered first. Member names
    // must match in case and length, unlike class names, whose lookup ignores case.
    EXPECT_EQ(description->GetMemberDescription(String("mName")), name);
    EXPECT_EQ(description->GetMemberDescription("mSecond"), second);
    EXPECT_EQ(description->GetMemberDescription(String("mname")), nullptr);
    EXPECT_EQ(description->GetMemberDescription("mSecon"), nullptr);

    EXPECT_EQ(second->GetMemberClassDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());
    EXPECT_EQ(*second->mpMemberTypeInfo, typeid(int));
}

TEST_F(MetaClassDescriptionTest, MemberClassIsAskedOnceAndBuiltOnDemand) {
    // The first call asks the virtual method and keeps the answer, and the second returns what was
    // kept, so the count stays at 1.
    CountingMember member;
    MetaClassDescription *floatClass = member.GetMemberClassDescription();
    EXPECT_EQ(member.GetMemberClassDescription(), floatClass);
    EXPECT_EQ(member.mAsked, 1);

    // A typed member builds its type's description the first time it is asked, and only then.
    struct Unbuilt {};
    // Raw memory with the right size and alignment, in which the member description is
    // constructed. Nothing on the heap belongs to it, so it is ended below by an explicit
    // destructor call and not by delete.
    alignas(MetaMemberDescription_Typed<Unbuilt>) char storage[sizeof(MetaMemberDescription_Typed<Unbuilt>)];
    MetaMemberDescription *typed = MetaHelpers::ConstructMetaMemberDescription<Unbuilt>(storage);
    // Searches the global list to show that constructing the member has not yet built a
    // description for Unbuilt.
    for (const MetaClassDescription *d = spFirstMetaClassDescription; d; d = d->mpNext)
        EXPECT_NE(*d->mpTypeInfo, typeid(Unbuilt));
    MetaClassDescription *built = typed->GetMemberClassDescription();
    EXPECT_TRUE(built->mbInitialized);
    EXPECT_EQ(built, MetaClassDescription_Typed<Unbuilt>::GetMetaClassDescription());
    // Constructing a member does not record its type. That stays Nil here, while the members added
    // with AddMember in the test above do report theirs.
    EXPECT_EQ(*typed->mpMemberTypeInfo, typeid(Meta::Nil));
    typed->~MetaMemberDescription();

    // Null storage is passed through as null and nothing is constructed.
    EXPECT_EQ(MetaHelpers::ConstructMetaMemberDescription<int>(nullptr), nullptr);
}

TEST_F(MetaClassDescriptionTest, EnumerationMemberIsAnIntWithItsValuesInReverseOrder) {
    const MetaMemberDescription *member = MetaClassDescription_Typed<WithEnum>::GetMetaClassDescription()->mpFirstMember;
    // The flag is masked out before comparing, so other flags on the member do not matter.
    EXPECT_EQ(member->mFlags & MetaMemberDescription::kEnum, MetaMemberDescription::kEnum);
    // The recorded type is the enumeration, but the class description is that of int, so the value
    // is handled as a plain int.
    EXPECT_EQ(*member->mpMemberTypeInfo, typeid(Mood));
    EXPECT_EQ(member->GetMemberClassDescription(), MetaClassDescription_Typed<int>::GetMetaClassDescription());
    std::vector<std::string> names;
    // Each added value goes to the front of the list, so the one registered last comes first.
    for (const MetaEnumDescription *value = member->mpEnumDescriptions; value; value = value->mpNext)
        names.emplace_back(value->mpEnumName);
    EXPECT_EQ(names, (std::vector<std::string>{"listening", "talking", "always"}));
}

TEST_F(MetaClassDescriptionTest, FreeDynamicDeletesOnlyHeapOwnedDescriptionsAndUnlinksThem) {
    // The static descriptions at the head of the list (A and B when nothing was built after them).
    MetaClassDescription_Typed<A>::GetMetaClassDescription();
    MetaClassDescription_Typed<B>::GetMetaClassDescription();
    // Clears away heap-owned descriptions that may already be listed, so that the head taken next
    // holds just static ones and can be compared again at the end.
    FreeDynamicMetaClassDescriptions();
    const std::vector<MetaClassDescription *> head = Head(2);
    ASSERT_EQ(head.size(), 2u);
    for (MetaClassDescription *description : head)
        EXPECT_FALSE(description->mFlags & MetaClassDescription::kHeapOwned);

    // A heap-owned description owns its name and its cached version information.
    auto *dynamic = new MetaClassDescription_Typed<C>;
    // Initialize also links the description into the global list, at the front, as the check below
    // shows.
    dynamic->Initialize(typeid(C), sizeof(C), MetaClassDescription::kHeapOwned);
    // Allocated with new[], because a heap-owned description takes over its name and releases it.
    // A string literal must not be used here.
    char *name = new char[2]{'C', 0};
    dynamic->mpTypeName = name;
    dynamic->SetSerializedVersionInfo(new SerializedVersionInfo);
    EXPECT_EQ(spFirstMetaClassDescription, dynamic);
    // Deletes the object behind dynamic, so the pointer must not be used after this call. Getting
    // the same head as before shows that it was unlinked as well.
    FreeDynamicMetaClassDescriptions();
    EXPECT_EQ(Head(2), head);
    EXPECT_EQ(FindMetaClassDescription("C"), nullptr);
}

TEST_F(MetaClassDescriptionTest, CachedVersionInfoIsFreedWithItsDescription) {
    // Left for the static description's destruction at exit; the leak check fails the test if not.
    MetaClassDescription *description = MetaClassDescription_Typed<A>::GetMetaClassDescription();
    description->SetSerializedVersionInfo(new SerializedVersionInfo);
    // Replaces the object set on the line before. No one else holds that first object, so the
    // setter has to release it, and the second is left to the description.
    description->SetSerializedVersionInfo(new SerializedVersionInfo);
    EXPECT_NE(description->mpSerializedVersionInfo, nullptr);
}
