/*
 * Exercises what a description can do with untyped memory: create, copy, dispose of and cast
 * objects, and name a container's element type. The small classes supply the cases, with bases at
 * different offsets for casting and types that restrict creation or copying through
 * kMetaTypedKind. Some destructors add to gDestroyed, so a test sets it to 0 just before the step
 * it measures and reads it right after. Storage from New ends with Delete, while an object built
 * in a caller's buffer ends with Destroy.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/ContainerInterface.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Polar.h"
#include "core/Rect.h"
#include "core/String.h"
#include "core/Transform.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaHelpers.h"
#include "meta/SerializedVersionInfo.h"
#include "tests/meta/DescriptionQueries.h"

namespace {

// Shared by all tests in this process and also raised by ordinary locals going out of scope, so a
// value means something only after a fresh reset.
int gDestroyed = 0;

// Root <- First; Leaf derives from PadB, First and Second and registers First before Second, so a
// cast to Second searches the First branch in vain first.
struct Root {
    virtual ~Root() { ++gDestroyed; }
    int mRoot = 1;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Root>([](MetaClassDescription &) {});
    }
};

// Polymorphic, so that each comes first in its class and the bases after it lie further on.
struct PadA {
    virtual ~PadA() = default;
    double mPad[3] = {};
};

struct PadB {
    virtual ~PadB() = default;
    char mPad[5] = {};
};

// PadA comes first, so Root sits at an offset inside First. PadA itself is not registered, and the
// description knows Root as the only base.
struct First : PadA, Root {
    int mFirst = 2;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<First>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<Root> root;
            MetaHelpers::AddBaseClassMember(description, root, "Baseclass_Root", MetaHelpers::BaseClassOffset<First, Root>());
        });
    }
};

// Has no registering function, yet Describe<Second>() still answers a description, which is enough
// for a cast to find it.
struct Second {
    virtual ~Second() = default;
    int mSecond = 3;
};

// Three bases, of which PadB is not registered. mText owns memory, so disposing of a Leaf must run
// its full destructor.
struct Leaf : PadB, First, Second {
    std::string mText = "leaf";
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Leaf>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<First> first;
            static MetaHelpers::MemberStorage<Second> second;
            MetaHelpers::AddBaseClassMember(description, first, "Baseclass_First", MetaHelpers::BaseClassOffset<Leaf, First>());
            MetaHelpers::AddBaseClassMember(description, second, "Baseclass_Second",
                                            MetaHelpers::BaseClassOffset<Leaf, Second>());
        });
    }
};

struct Unrelated {};

// New answers null and the construct calls do nothing, but Delete still runs the destructor.
struct NotCreated {
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;
    ~NotCreated() { ++gDestroyed; }
    int mValue = 5;
};

// Stricter than NotCreated: Destroy and Delete leave the object alone as well.
struct Inert {
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::Inert;
    ~Inert() { ++gDestroyed; }
    int mValue = 6;
};

// CopyConstruct has no effect on this type, so the target keeps what it held.
struct NotCopied {
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    int mValue = 7;
};

template <class T>
T *New() {
    return static_cast<T *>(Describe<T>()->New());
}

using TypedOperations = NamedTypesTest;

} // namespace

// A new object gets its type's default, which is not zero throughout: a Polar starts with mR 1, a
// Color with alpha 1 and a Transform with w 1. Plain numbers and pointers start at zero instead of
// holding leftover memory. Each object goes back to the description that made it.
TEST_F(TypedOperations, NewGivesEachTypesDefaultValue) {
    Polar *polar = New<Polar>();
    EXPECT_EQ(polar->mR, 1.0f);
    EXPECT_EQ(polar->mTheta, 0.0f);
    EXPECT_EQ(polar->mPhi, 0.0f);
    Describe<Polar>()->Delete(polar);

    Color *color = New<Color>();
    EXPECT_EQ(color->r, 0.0f);
    EXPECT_EQ(color->g, 0.0f);
    EXPECT_EQ(color->b, 0.0f);
    EXPECT_EQ(color->a, 1.0f);
    Describe<Color>()->Delete(color);

    Transform *transform = New<Transform>();
    EXPECT_EQ(transform->mRot.w, 1.0f);
    EXPECT_EQ(transform->mTrans, Vector3(0, 0, 0));
    Describe<Transform>()->Delete(transform);

    BoundingBox *box = New<BoundingBox>();
    EXPECT_EQ(box->mMax, Vector3(0, 0, 0));
    Describe<BoundingBox>()->Delete(box);

    int *number = New<int>();
    float *real = New<float>();
    d_bool *flag = New<d_bool>();
    d_ulong *crc = New<d_ulong>();
    void **cell = New<void *>();
    String *text = New<String>();
    EXPECT_EQ(*number, 0);
    EXPECT_EQ(*real, 0.0f);
    EXPECT_FALSE(*flag);
    EXPECT_EQ(static_cast<uint32_t>(*crc), 0u);
    EXPECT_EQ(*cell, nullptr);
    EXPECT_TRUE(text->empty());
    Describe<int>()->Delete(number);
    Describe<float>()->Delete(real);
    Describe<d_bool>()->Delete(flag);
    Describe<d_ulong>()->Delete(crc);
    Describe<void *>()->Delete(cell);
    Describe<String>()->Delete(text);
}

TEST_F(TypedOperations, TypesNotCreatedThroughTheirDescriptionAnswerNull) {
    EXPECT_EQ(Describe<ContainerInterface>()->New(), nullptr);
    EXPECT_EQ(Describe<NotCreated>()->New(), nullptr);
    EXPECT_EQ(Describe<Inert>()->New(), nullptr);

    // Construct and CopyConstruct leave their storage alone.
    for (MetaClassDescription *description : {Describe<NotCreated>(), Describe<Inert>()}) {
        unsigned char storage[16];
        // The fill is 0xAB and the source is all zeros, so either a constructed value or a copied
        // one would change the pattern.
        std::memset(storage, 0xAB, sizeof storage);
        unsigned char source[16] = {};
        description->Construct(storage);
        description->CopyConstruct(storage, source);
        for (unsigned char byte : storage)
            EXPECT_EQ(byte, 0xAB);
    }

    // An inert type's objects are never disposed of through its description.
    Inert *inert = new Inert;
    // Both calls must leave the object alive with its value 6, so it is still the test's to
    // delete. That plain delete does raise the counter, which is why it is reset again before the
    // next case.
    gDestroyed = 0;
    Describe<Inert>()->Destroy(inert);
    Describe<Inert>()->Delete(inert);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(inert->mValue, 6);
    delete inert;

    // One that is only not created is disposed of as usual.
    gDestroyed = 0;
    Describe<NotCreated>()->Delete(new NotCreated);
    EXPECT_EQ(gDestroyed, 1);
    // ContainerInterface's destructor is its own business: Delete only frees the storage.
    Describe<ContainerInterface>()->Delete(::operator new(sizeof(void *)));
}

// Covers a number, a text, a class with bases and a plain struct. CopyConstruct gets null for the
// source too, so it must check its target before reading the source.
TEST_F(TypedOperations, NullTargetsAreIgnored) {
    for (MetaClassDescription *description : {Describe<int>(), Describe<String>(), Describe<Leaf>(), Describe<Color>()}) {
        description->Construct(nullptr);
        description->CopyConstruct(nullptr, nullptr);
        description->Delete(nullptr);
    }
}

TEST_F(TypedOperations, CopyAndDestroyInCallerStorage) {
    MetaClassDescription *description = Describe<String>();
    // Raw bytes, aligned for String because objects are built in place here.
    alignas(String) unsigned char storage[sizeof(String)];
    const String source("a text longer than the short-string buffer");
    description->CopyConstruct(storage, &source);
    EXPECT_EQ(*reinterpret_cast<String *>(storage), source);
    // The copy has to be destroyed before Construct reuses the storage, or the memory held for its
    // long text would be lost.
    description->Destroy(storage);
    description->Construct(storage);
    EXPECT_TRUE(reinterpret_cast<String *>(storage)->empty());
    description->Destroy(storage);

    NotCopied original;
    original.mValue = 9;
    NotCopied target;
    // The target is a live object with 7, and the source holds 9; that 7 remains shows nothing was
    // copied.
    Describe<NotCopied>()->CopyConstruct(&target, &original);
    EXPECT_EQ(target.mValue, 7);
}

TEST_F(TypedOperations, CastToBaseFollowsBaseClassMembersDepthFirst) {
    Leaf leaf;
    MetaClassDescription *leafClass = Describe<Leaf>();
    // These implicit conversions let the compiler work out the base addresses that the casts must
    // arrive at.
    First *first = &leaf;
    Root *root = &leaf;
    Second *second = &leaf;

    EXPECT_EQ(leafClass->CastToBase(&leaf, leafClass), &leaf);
    EXPECT_EQ(leafClass->CastToBase(&leaf, Describe<First>()), first);
    // Takes two steps, Leaf to First and First to Root, and the offsets of both add up.
    EXPECT_EQ(leafClass->CastToBase(&leaf, Describe<Root>()), root);
    // First and the Root below it are searched before this match, so a failed branch must not end
    // the search.
    EXPECT_EQ(leafClass->CastToBase(&leaf, Describe<Second>()), second);
    EXPECT_EQ(leafClass->CastToBase(&leaf, Describe<Unrelated>()), nullptr);
    // The parts really lie at different addresses, so a cast that returned its argument unchanged
    // could not pass.
    EXPECT_NE(static_cast<void *>(root), static_cast<void *>(first));
    EXPECT_NE(static_cast<void *>(first), static_cast<void *>(&leaf));

    int number = 0;
    EXPECT_EQ(Describe<int>()->CastToBase(&number, Describe<int>()), &number);
    // A type without base members can be cast only to itself; any other target gives null.
    EXPECT_EQ(Describe<int>()->CastToBase(&number, Describe<float>()), nullptr);
    EXPECT_EQ(Describe<Color>()->CastToBase(&number, Describe<Polar>()), nullptr);
}

TEST_F(TypedOperations, DeleteThroughABaseDescriptionDisposesOfTheWholeObject) {
    MetaClassDescription *leafClass = Describe<Leaf>();
    void *leaf = leafClass->New();
    void *root = leafClass->CastToBase(leaf, Describe<Root>());
    gDestroyed = 0;
    // The pointer lies inside the allocation, not at its start. The virtual destructor finds the
    // whole Leaf, and Root's part is destroyed exactly once.
    Describe<Root>()->Delete(root);
    EXPECT_EQ(gDestroyed, 1);

    alignas(Leaf) unsigned char storage[sizeof(Leaf)];
    leafClass->Construct(storage);
    gDestroyed = 0;
    // Same path with Destroy, which ends the object but leaves the buffer to the test.
    Describe<Root>()->Destroy(leafClass->CastToBase(storage, Describe<Root>()));
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(TypedOperations, ContainersAnswerTheirElementDescription) {
    // Value types of core, asked for only through their containers.
    const MetaClassDescription *rect = DCArray<Rect>().GetContainerDataClassDescription();
    const MetaClassDescription *polar = DCArray<Polar>().GetContainerDataClassDescription();
    // A map answers the description of its value type, here Color, not that of its int key.
    const MetaClassDescription *color = Map<int, Color>().GetContainerDataClassDescription();
    // The descriptions are dereferenced next, so a null one has to stop the test. They outlast the
    // temporary containers that were asked.
    ASSERT_TRUE(rect && polar && color);
    EXPECT_EQ(*rect->mpTypeInfo, typeid(Rect));
    EXPECT_EQ(*polar->mpTypeInfo, typeid(Polar));
    EXPECT_EQ(*color->mpTypeInfo, typeid(Color));

    DCArray<SerializedVersionInfo::MemberDesc> members;
    // The very same description object is expected, not just one for an equal type.
    EXPECT_EQ(members.GetContainerDataClassDescription(), Describe<SerializedVersionInfo::MemberDesc>());
    DCArray<int> numbers;
    EXPECT_EQ(numbers.GetContainerDataClassDescription(), Describe<int>());
}
