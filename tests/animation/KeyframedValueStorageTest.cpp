/*
 * Writes a curve to a stream and reads it back, once for each value type. Names, flags, times,
 * values, interpolation and reciprocals must survive the round trip after OnLoad has run on the
 * loaded curve.
 */
#include <gtest/gtest.h>

#include "animation/KeyframedValue.h"
#include "tests/animation/AnimationTestSupport.h"
#include "tests/meta/StreamFixture.h"

namespace {

template <class T> class KeyframedValueStorageTest : public StreamFixture {};
TYPED_TEST_SUITE(KeyframedValueStorageTest, AllKeyTypes);

TYPED_TEST(KeyframedValueStorageTest, StoredCurveReadsBackWithItsKeys) {
    using Traits = KeyTraits<TypeParam>;
    KeyframedValue<TypeParam> written;
    written.mName = "Bip01 Head";
    written.mFlags = 0x20;
    written.SetValue(0.0f, Traits::A(), d_bool(true));
    // One key holds, so the flag is tested in both states.
    written.SetValue(0.5f, Traits::B(), d_bool(false));
    written.SetValue(2.0f, Traits::A(), d_bool(true));
    written.SetSampleSelected(1, true);
    ASSERT_TRUE(this->Write("curve.bin", written));

    KeyframedValue<TypeParam> read;
    ASSERT_TRUE(this->Read("curve.bin", read));
    read.OnLoad();
    EXPECT_EQ(read.mName, "Bip01 Head");
    EXPECT_EQ(read.mFlags, 0x20);
    ASSERT_EQ(read.GetNumSamples(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const auto &in = written.mSamples.mpStorage[i];
        const auto &out = read.mSamples.mpStorage[i];
        EXPECT_EQ(out.mTime, in.mTime);
        EXPECT_TRUE(Same(out.mValue, in.mValue));
        EXPECT_EQ(bool(out.mbInterpolateToNextKey), bool(in.mbInterpolateToNextKey));
        // Selection does not survive: key 1 was selected before writing and still comes back
        // unselected.
        EXPECT_FALSE(out.mbSelected);
        EXPECT_EQ(out.mRecipTimeToNextSample, in.mRecipTimeToNextSample);
    }
}

} // namespace
