/*
 * Checks what the descriptions of pointers, handles and animated values let through to a stream,
 * using small types that register themselves with the same helper calls throughout. A test asks
 * Describe for a type, looks at the flags, operations and member names that came out of the
 * registration, then writes an object with the fixture's Write. The file's Body is compared with
 * bytes worked out by hand, and some files are read back into a fresh object. A member that was
 * not stored shows up there with its default value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Vector3.h"
#include "meta/AnimatedValueDescriptions.h"
#include "meta/PointerDescriptions.h"
#include "meta/SerializedVersionInfo.h"
#include "tests/meta/StreamFixture.h"
#include "tests/meta/DescriptionQueries.h"

// Stand-ins shaped like the engine's pointers, handles and animated values.
namespace family_test {

struct Record {};

template <class T> struct FakePtr {
    T *mpObject = nullptr;
    // Inside the template, FakePtr means FakePtr<T>, so each pointee type registers a pointer type
    // of its own.
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return PointerDescriptions::RegisterPtr<FakePtr>();
    }
};

struct FakeHandle {
    FakePtr<Record> mpCachedObjInterface;
    String mName; // what the real handle finds through its record

    // Passes only mName to the stream, so mpCachedObjInterface leaves no bytes although the
    // description lists it. The same call serves reading and writing, since the direction lies in
    // the mode the stream was opened with.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                        const MetaMemberDescription *, void *pArgs) {
        static_cast<MetaStream *>(pArgs)->serialize_String(static_cast<FakeHandle *>(pObj)->mName);
    }
    // Does nothing, like the five operations after it: the test looks only at which operation ids
    // the description carries, not at their effect.
    static void MetaOperation_AddToPanel(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                         void *) {}
    static void MetaOperation_ObjectState(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                          void *) {}
    static void MetaOperation_ToString(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                       void *) {}
    static void MetaOperation_FromString(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                         void *) {}
    static void MetaOperation_Equivalence(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                          void *) {}
    static void MetaOperation_ConvertFrom(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                          void *) {}
    // The description ends up with seven operations of its own, one for each MetaOperation
    // function above.
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return PointerDescriptions::RegisterHandle<FakeHandle, FakePtr<Record>>();
    }
};

struct Scene {
    FakeHandle mhProps;
    // Not registered below, so it takes no part in writing: the body of a Scene is its handle
    // alone.
    int32_t mCount = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Scene>([](MetaClassDescription &description) {
            // Static, so that the member's storage still exists when the description is walked
            // after this function has returned.
            static MetaHelpers::MemberStorage<FakeHandle> props;
            MetaHelpers::AddMember(description, props, "mhProps",
                                   MetaHelpers::MemberOffset<Scene>(&Scene::mhProps));
        });
    }
};

// The same member list, once with a pointer member more.
struct Counted {
    int32_t mCount = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<Counted>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<int> count;
            MetaHelpers::AddMember(description, count, "mCount",
                                   MetaHelpers::MemberOffset<Counted>(&Counted::mCount));
        });
    }
};
// Registers mCount exactly as Counted does and then adds the pointer, so any difference between
// the two descriptions' versions could come only from the pointer member.
struct CountedWithPointer {
    int32_t mCount = 0;
    FakePtr<Record> mpRecord;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<CountedWithPointer>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<int> count;
            static MetaHelpers::MemberStorage<FakePtr<Record>> record;
            MetaHelpers::AddMember(
                description, count, "mCount",
                MetaHelpers::MemberOffset<CountedWithPointer>(&CountedWithPointer::mCount));
            MetaHelpers::AddMember(
                description, record, "mpRecord",
                MetaHelpers::MemberOffset<CountedWithPointer>(&CountedWithPointer::mpRecord));
        });
    }
};

// The order of registration is the order in the file: mName goes out before mFlags.
struct ValueBase {
    virtual ~ValueBase() = default;
    String mName;
    int32_t mFlags = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<ValueBase>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<String> name;
            static MetaHelpers::MemberStorage<int> flags;
            MetaHelpers::AddMember(description, name, "mName",
                                   MetaHelpers::MemberOffset<ValueBase>(&ValueBase::mName));
            MetaHelpers::AddMember(description, flags, "mFlags",
                                   MetaHelpers::MemberOffset<ValueBase>(&ValueBase::mFlags));
        });
    }
};

// The description's single member is the base class. mCurrent is left out of it, so the current
// value is not stored with the object.
template <class T> struct ValueInterface : ValueBase {
    T mCurrent{};
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return AnimatedValueDescriptions::RegisterAnimatedValueInterface<ValueInterface, ValueBase>();
    }
};

// Second base of Keyframed, so it lies at another address than the whole object. mTransaction is
// not stored and comes back as 0.
struct KeyInterface {
    virtual ~KeyInterface() = default;
    int32_t mTransaction = 0;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return AnimatedValueDescriptions::RegisterKeyframedValueInterface<KeyInterface>();
    }
};

template <class T> struct Keyframed : ValueInterface<T>, KeyInterface {
    // The description lists these members in another order than they are declared: mTime,
    // mbInterpolateToNextKey, mValue, mRecipTimeToNextSample, mbSelected. The first three are
    // written in that order; a key that is read keeps the defaults given here for the other two.
    struct Sample {
        float mTime = 0.0f;
        float mRecipTimeToNextSample = 1.0f;
        d_bool mbInterpolateToNextKey = d_bool(true);
        d_bool mbSelected;
        T mValue{};
        static MetaClassDescription *InternalGetMetaClassDescription() {
            return AnimatedValueDescriptions::RegisterKeyframedSample<Sample>();
        }
    };
    T mMinVal{};
    T mMaxVal{};
    DCArray<Sample> mSamples;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        // Both bases are named here and become the first two members of the description, which is
        // how CastToBase can reach them.
        return AnimatedValueDescriptions::RegisterKeyframedValue<Keyframed, ValueInterface<T>,
                                                                 KeyInterface>();
    }
};

struct Controller {};

template <class T> struct Mixer : ValueInterface<T> {
    // Deriving from ListNode of itself gives each entry its own links, so AddTail takes the
    // address of an existing entry.
    struct ValueInfo : ListNode<ValueInfo> {
        FakePtr<Controller> mpController;
        FakePtr<ValueInterface<T>> mpAnimatedValue;
        float mContributionScale = 1.0f;
        static MetaClassDescription *InternalGetMetaClassDescription() {
            return AnimatedValueDescriptions::RegisterMixerValueInfo<ValueInfo>();
        }
    };
    LinkedList<ValueInfo> mMixedValues;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return AnimatedValueDescriptions::RegisterAnimationMixer<Mixer, ValueInterface<T>>();
    }
};

// Only the description of this type is tested; no object of it is written.
template <class T> struct TempValue {
    T mValue{};
    float mContribution = 0.0f;
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return AnimatedValueDescriptions::RegisterMixerTempValue<TempValue>();
    }
};

} // namespace family_test

using namespace family_test;

namespace {

using PointerAndAnimatedDescriptionsTest = StreamFixture;

} // namespace

// A pointer is tried both as a plain member and as an array element, and in neither case does it
// leave a byte in the file.
TEST_F(PointerAndAnimatedDescriptionsTest, PointersAreNeverWritten) {
    MetaClassDescription *pointer = Describe<FakePtr<Record>>();
    EXPECT_EQ(Describe<FakePtr<Record>>(), pointer);
    EXPECT_EQ(pointer->mFlags, 1u);
    EXPECT_EQ(OwnOperations(pointer), std::vector<int>{MetaOp_AddToPanel});
    EXPECT_STREQ(pointer->mMetaOperations[MetaOp_AddToPanel]->mpOpName, "\"MetaOp_AddToPanel\"");

    // Equal checksums mean that adding a pointer member to a type does not change the version
    // recorded for it.
    EXPECT_EQ(SerializedVersionInfo::GetCompiledVersionInfo(Describe<Counted>())->mVersionCrc,
              SerializedVersionInfo::GetCompiledVersionInfo(Describe<CountedWithPointer>())->mVersionCrc);
    CountedWithPointer object;
    object.mCount = 3;
    Record record;
    // Set to a real address, so that a stored pointer would show as extra bytes. The expected body
    // is just 03 00 00 00.
    object.mpRecord.mpObject = &record;
    ASSERT_TRUE(Write("pointer.bin", object));
    EXPECT_EQ(Body("pointer.bin"), BytesOf(3));

    // One element points at a record, the other at nothing. The count 2 is all that is stored, so
    // reading makes two elements, and even the first one's pointer is null.
    DCArray<FakePtr<Record>> pointers;
    pointers.Push_Back().mpObject = &record;
    pointers.Push_Back();
    ASSERT_TRUE(Write("pointers.bin", pointers));
    EXPECT_EQ(Body("pointers.bin"), BytesOf(2));
    DCArray<FakePtr<Record>> back;
    ASSERT_TRUE(Read("pointers.bin", back));
    ASSERT_EQ(back.mSize, 2);
    EXPECT_EQ(back.mpStorage[0].mpObject, nullptr);
}

TEST_F(PointerAndAnimatedDescriptionsTest, HandlesAreWrittenAsTheirResourceName) {
    MetaClassDescription *handle = Describe<FakeHandle>();
    EXPECT_EQ(handle->mFlags, 4u);
    EXPECT_EQ(OwnOperations(handle), (std::vector<int>{4, 6, 9, 10, 15, 20, 23}));
    EXPECT_EQ(MemberNames(handle), std::vector<std::string>{"mpCachedObjInterface"});
    // The cached pointer is a described member, yet the compiled version lists no members at all.
    EXPECT_EQ(SerializedVersionInfo::GetCompiledVersionInfo(handle)->mMembers.mSize, 0);

    Scene scene;
    scene.mhProps.mName = "module_camera.prop";
    ASSERT_TRUE(Write("scene.bin", scene));
    // The text has 18 characters; with its 4-byte length and the 4 bytes of the block size that
    // makes 26, so a block's size counts its own field too.
    EXPECT_EQ(Body("scene.bin"), BytesOf(26, 18, "module_camera.prop"));
    Scene empty;
    ASSERT_TRUE(Write("empty.bin", empty));
    // The same sum without a name is 4 + 4 + 0 = 8. An empty handle is still written, as a block
    // holding the length 0.
    EXPECT_EQ(Body("empty.bin"), BytesOf(8, 0));
}

TEST_F(PointerAndAnimatedDescriptionsTest, KeyframedValuesStoreTheirKeysOnly) {
    MetaClassDescription *curve = Describe<Keyframed<float>>();
    EXPECT_EQ(MemberNames(curve), (std::vector<std::string>{"Baseclass_AnimatedValueInterface<T>",
                                                            "Baseclass_KeyframedValueInterface", "mMinVal",
                                                            "mMaxVal", "mSamples"}));
    // The names do not depend on the value type: <T> in a base's name is literal text, not
    // replaced by float or Vector3.
    EXPECT_EQ(MemberNames(Describe<Keyframed<Vector3>>()), MemberNames(curve));
    EXPECT_EQ(curve->mpFirstMember->mFlags, 0x10u);
    // The type info recorded for a base member is that of a pointer to the base, not of the base
    // itself.
    EXPECT_EQ(*curve->mpFirstMember->mpMemberTypeInfo, typeid(ValueInterface<float> *));
    EXPECT_EQ(MemberNames(Describe<ValueInterface<float>>()),
              std::vector<std::string>{"Baseclass_AnimationValueInterfaceBase"});
    EXPECT_EQ(Describe<KeyInterface>()->mFlags, 1u);
    EXPECT_EQ(MemberNames(Describe<Keyframed<float>::Sample>()),
              (std::vector<std::string>{"mTime", "mbInterpolateToNextKey", "mValue", "mRecipTimeToNextSample",
                                        "mbSelected"}));

    Keyframed<Vector3> value;
    value.mName = "pos";
    // mTransaction, and further down mRecipTimeToNextSample and mbSelected, get values other than
    // their defaults, so that reading the file back shows they were not stored.
    value.mTransaction = 12;
    // The reference holds only until the array grows, so this key is filled in before anything
    // else is pushed.
    Keyframed<Vector3>::Sample &key = value.mSamples.Push_Back();
    key.mTime = 0.5f;
    key.mValue = Vector3(1.0f, 2.0f, 3.0f);
    key.mRecipTimeToNextSample = 4.0f;
    key.mbSelected = d_bool(true);
    ASSERT_TRUE(Write("curve.bin", value));
    // Base part: block(block(name) flags); min and max bare; the samples' block: count, then per key
    // time, switch and value.
    const Bytes body = Body("curve.bin");
    // The sum is 23 + 12 + 12 + 25 = 72. In the base part, 3 is the text "pos", the last 4 is
    // mFlags, and the remaining fours are block sizes and the text's length. ASSERT is needed
    // because the next check steps 17 bytes back from the end.
    ASSERT_EQ(body.size(), static_cast<size_t>((4 + (4 + 4 + 4 + 3) + 4) + 12 + 12 + (4 + 4 + 4 + 1 + 12)));
    // These 17 bytes are the key alone: 0.5 as 00 00 00 3F, the switch as the character 1 in a
    // single byte, then the floats 1, 2 and 3. Nothing follows the value, so the last two members
    // are absent.
    EXPECT_EQ(Bytes(body.end() - 17, body.end()),
              (Bytes{0, 0, 0, 0x3F, '1', 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}));

    Keyframed<Vector3> back;
    ASSERT_TRUE(Read("curve.bin", back));
    EXPECT_EQ(back.mName, "pos");
    EXPECT_EQ(back.mTransaction, 0);
    ASSERT_EQ(back.mSamples.mSize, 1);
    EXPECT_EQ(back.mSamples.mpStorage[0].mValue.z, 3.0f);
    EXPECT_EQ(back.mSamples.mpStorage[0].mRecipTimeToNextSample, 1.0f);
    EXPECT_FALSE(back.mSamples.mpStorage[0].mbSelected);

    Keyframed<float> cast;
    // KeyInterface is not at the start of the object, so the cast has to add an offset;
    // static_cast supplies the address to compare with.
    EXPECT_EQ(curve->CastToBase(&cast, Describe<KeyInterface>()), static_cast<KeyInterface *>(&cast));
    // ValueBase is two steps up, reached through ValueInterface.
    EXPECT_EQ(curve->CastToBase(&cast, Describe<ValueBase>()), static_cast<ValueBase *>(&cast));
}

TEST_F(PointerAndAnimatedDescriptionsTest, MixersWriteOnlyTheirBasePart) {
    EXPECT_EQ(MemberNames(Describe<Mixer<Vector3>>()),
              (std::vector<std::string>{"Baseclass_AnimatedValueInterface<MixedType>", "mMixedValues"}));
    EXPECT_EQ(MemberNames(Describe<Mixer<Vector3>::ValueInfo>()),
              (std::vector<std::string>{"mpController", "mpAnimatedValue", "mContributionScale"}));
    EXPECT_EQ(MemberNames(Describe<TempValue<Vector3>>()),
              (std::vector<std::string>{"mValue", "mContribution"}));

    Mixer<Vector3> mixer;
    mixer.mName = "m";
    Mixer<Vector3>::ValueInfo entry;
    // With an entry in the list, a mixer that stored its list would have a longer body than the
    // plain value below.
    mixer.mMixedValues.AddTail(&entry);
    ValueInterface<Vector3> plain;
    plain.mName = "m";
    ASSERT_TRUE(Write("mixer.bin", mixer));
    ASSERT_TRUE(Write("plain.bin", plain));
    const Bytes mixerBody = Body("mixer.bin");
    const Bytes plainBody = Body("plain.bin");
    // The 4 bytes skipped are the size of the block around the base part. The rest must equal a
    // bare ValueInterface of the same name, which leaves no room for the list.
    EXPECT_EQ(Bytes(mixerBody.begin() + 4, mixerBody.end()), plainBody);
}
