/*
 * Asks type descriptions to create mixers and keyframed curves, or to interpolate, and checks
 * which types can do so. SetUp registers the operations, PerformMetaOperation looks one up by its
 * id, and Create turns the result into an owned value or null. The tests identify the results by
 * comparing type descriptions and also check the registered operation names.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationMetaOperations.h"
#include "animation/AnimationMixer.h"
#include "animation/KeyframedValue.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/InterpolateIntrinsic.h"
#include "meta/MetaInterpolation.h"
#include "meta/PerformMetaOperation.h"
#include "tests/animation/AnimationTestSupport.h"

namespace {

// Descriptions are compared by address below, which relies on one description for each type.
template <class T> MetaClassDescription *Describe() {
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

class AnimationMetaOperationsTest : public ::testing::Test {
protected:
    // Runs before each test in the same process, so the registrations must bear being repeated.
    void SetUp() override {
        RegisterCreateKeyFramedValueMetaOps();
        RegisterCreateAnimMixerMetaOps();
        RegisterInterpolateMetaOps();
    }

    // The value a create operation hands back; null when the type has none.
    static std::unique_ptr<AnimationValueInterfaceBase> Create(MetaClassDescription *type, int32_t id) {
        // Stays null when the type has no such operation, because the null operation passed as the
        // fallback writes nothing. There is no object to work on yet, so the type alone is given.
        AnimationValueInterfaceBase *value = nullptr;
        PerformMetaOperation(nullptr, type, nullptr, id, &Meta::NullMetaOperation, &value);
        // Ownership of the new value passes to the caller here.
        return std::unique_ptr<AnimationValueInterfaceBase>(value);
    }

    // A missing record and a record without a name both give an empty string, since a std::string
    // cannot be built from null.
    static std::string OperationName(MetaClassDescription *type, int32_t id) {
        const MetaOperationDescription *record = type->mMetaOperations[id];
        return record && record->mpOpName ? record->mpOpName : "";
    }

    // The framework builds a new fixture for each test, so the lines of one test are not mixed
    // with those of another.
    TestConsole console;
};

TEST_F(AnimationMetaOperationsTest, MixersExistForSixTypes) {
    struct Case {
        MetaClassDescription *type;
        MetaClassDescription *mixer;
        const char *name;
    };
    // The mixer column expects the variant with true as its second argument, the one that counts
    // paused controllers.
    const Case cases[] = {
        {Describe<Vector3>(), Describe<AnimationMixer<Vector3, true>>(), "MetaOp_CreateAnimMixer - Vector3"},
        {Describe<Quaternion>(), Describe<AnimationMixer<Quaternion, true>>(),
         "MetaOp_CreateAnimMixer - Quaternion"},
        {Describe<float>(), Describe<AnimationMixer<float, true>>(), "MetaOp_CreateAnimMixer - float"},
        {Describe<d_bool>(), Describe<AnimationMixer<d_bool, true>>(), "MetaOp_CreateAnimMixer - d_bool"},
        {Describe<String>(), Describe<AnimationMixer<String, true>>(), "MetaOp_CreateAnimMixer - String"},
        {Describe<Color>(), Describe<AnimationMixer<Color, true>>(), "MetaOp_CreateAnimMixer - Color"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<AnimationValueInterfaceBase> mixer = Create(c.type, MetaOp_CreateAnimMixer);
        ASSERT_NE(mixer, nullptr) << c.name;
        EXPECT_EQ(mixer->GetMetaClassDescription(), c.mixer);
        EXPECT_EQ(mixer->GetValueClassDescription(), c.type);
        // A new mixer starts at full contribution, without a name or flags, before anything has
        // been computed.
        EXPECT_EQ(mixer->GetContribution(), 1.0f);
        EXPECT_TRUE(mixer->mName.empty());
        EXPECT_EQ(mixer->mFlags, 0);
        EXPECT_EQ(OperationName(c.type, MetaOp_CreateAnimMixer), c.name);
    }
    // A type without the operation yields null, not a mixer of some default kind.
    EXPECT_EQ(Create(Describe<int>(), MetaOp_CreateAnimMixer), nullptr);
}

// Quaternion is the difference from the six mixer types: rotations can be mixed, but no curve is
// created for them this way.
TEST_F(AnimationMetaOperationsTest, KeyframedCurvesExistForFiveTypes) {
    struct Case {
        MetaClassDescription *type;
        MetaClassDescription *curve;
        const char *name;
    };
    const Case cases[] = {
        {Describe<float>(), Describe<KeyframedValue<float>>(), "MetaOp_CreateKeyFramedValue - float"},
        {Describe<Vector3>(), Describe<KeyframedValue<Vector3>>(), "MetaOp_CreateKeyFramedValue - Vector3"},
        {Describe<d_bool>(), Describe<KeyframedValue<d_bool>>(), "MetaOp_CreateKeyFramedValue - d_bool"},
        {Describe<String>(), Describe<KeyframedValue<String>>(), "MetaOp_CreateKeyFramedValue - String"},
        {Describe<Color>(), Describe<KeyframedValue<Color>>(), "MetaOp_CreateKeyFramedValue - Color"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<AnimationValueInterfaceBase> curve = Create(c.type, Meta_CreateKeyFramedValue);
        ASSERT_NE(curve, nullptr) << c.name;
        EXPECT_EQ(curve->GetMetaClassDescription(), c.curve);
        EXPECT_TRUE(curve->IsPoseValue());
        EXPECT_EQ(OperationName(c.type, Meta_CreateKeyFramedValue), c.name);
    }
    std::unique_ptr<AnimationValueInterfaceBase> real = Create(Describe<float>(), Meta_CreateKeyFramedValue);
    // The cast is unchecked. It is valid because the loop above has shown that float yields a
    // KeyframedValue<float>.
    auto *curve = static_cast<KeyframedValue<float> *>(real.get());
    // A created float curve already has the range 0 to 1, with no samples added.
    EXPECT_EQ(curve->mMinVal, 0.0f);
    EXPECT_EQ(curve->mMaxVal, 1.0f);
    EXPECT_EQ(Create(Describe<Quaternion>(), Meta_CreateKeyFramedValue), nullptr);
    EXPECT_EQ(Create(Describe<int>(), Meta_CreateKeyFramedValue), nullptr);
}

TEST_F(AnimationMetaOperationsTest, ColoursAndRotationsCannotBeInterpolated) {
    // Needed before the operation runs, because the expected message contains the engine's name
    // for the type.
    EnableNameTable();
    Color color(0.0f, 0.0f, 0.0f, 1.0f);
    Color target(1.0f, 1.0f, 1.0f, 1.0f);
    Meta::Interpolation args;
    args.mFraction = 0.5f;
    // The target is passed as a bare address and the type description decides how it is read, so
    // the same arguments serve for a float further down.
    args.mpOther = &target;
    PerformMetaOperation(&color, Describe<Color>(), nullptr, MetaOp_InterpolateID,
                         &Meta::MetaOperation_Interpolate, &args);
    // Halfway would have been 0.5 in red, green and blue, so the unchanged black shows that
    // nothing was written.
    EXPECT_TRUE(Same(color, Color(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"Don't know how to MetaInterpolate \"class Color\""});
    EXPECT_EQ(Describe<Quaternion>()->mMetaOperations[MetaOp_InterpolateID], nullptr);

    float value = 0.0f;
    float other = 4.0f;
    args.mpOther = &other;
    PerformMetaOperation(&value, Describe<float>(), nullptr, MetaOp_InterpolateID,
                         &Meta::MetaOperation_Interpolate, &args);
    // Interpolates in place: 0 + (4 - 0) * 0.5 = 2.
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(OperationName(Describe<float>(), MetaOp_InterpolateID), "MetaOp_InterpolateID - Intrinsic");
}

} // namespace
