/*
 * Checks the compressed forms of position and rotation curves. Each test builds a KeyframedValue,
 * turns it into packed keys with Compress, and compares the packed codes or the curve that
 * Decompress makes from them. The position test also sends the keys through a stream, which pins
 * the byte layout. The rest covers single keys, keys at one time, flat axes, curves that Compress
 * hands back or drops, and damaged input.
 */
#include <gtest/gtest.h>

#include <memory>

#include "animation/CompressedQuaternionKeys.h"
#include "animation/CompressedVector3Keys.h"
#include "animation/KeyframedValue.h"
#include "tests/animation/AnimationTestSupport.h"
#include "tests/meta/StreamFixture.h"

namespace {

class CompressedKeysTest : public StreamFixture {};

// The result owns what Compress returned, so the curve must be one that really becomes Keys. A
// mover curve comes back as itself and would be deleted here while its test still holds it; an
// empty curve gives a null pointer.
template <class Keys, class T> std::unique_ptr<Keys> Compressed(KeyframedValue<T> &curve) {
    return std::unique_ptr<Keys>(static_cast<Keys *>(curve.Compress()));
}

template <class T> std::unique_ptr<KeyframedValue<T>> Decompressed(AnimationValueInterfaceBase &keys) {
    return std::unique_ptr<KeyframedValue<T>>(static_cast<KeyframedValue<T> *>(keys.Decompress()));
}

TEST_F(CompressedKeysTest, PositionCurveCompressesToItsFileRecord) {
    KeyframedValue<Vector3> curve;
    curve.mName = "x";
    curve.SetValue(0.0f, Vector3(0.0f, 0.0f, 0.0f), d_bool(true));
    curve.SetValue(2.0f, Vector3(1.0f, 2.0f, 3.0f), d_bool(true));
    auto keys = Compressed<CompressedVector3Keys>(curve);
    ASSERT_TRUE(Write("pos.bin", *keys));
    const Bytes body = Body("pos.bin");
    // Ten four-byte words and the letter make 41 bytes: name length, flags, box minimum (0, 0, 0),
    // box maximum (1, 2, 3), and the times 0 and 2. The 14 bytes pushed below bring the body to
    // 55.
    Bytes expected = BytesOf(1, "x", 0, 0, 0, 0, 0x3F800000, 0x40000000, 0x40400000, 0, 0x40000000);
    // A two-byte count of 2, then a two-byte time code and a four-byte packed value for each key.
    // The top bit of a time code is the interpolate flag, so 0x8000 is the start of the range and
    // 0xFFFF its end.
    for (uint8_t byte : {0x02, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
        expected.push_back(byte);
    EXPECT_EQ(body.size(), 55u);
    EXPECT_EQ(body, expected);

    CompressedVector3Keys read;
    ASSERT_TRUE(Read("pos.bin", read));
    auto back = Decompressed<Vector3>(read);
    ASSERT_EQ(back->GetNumSamples(), 2);
    EXPECT_EQ(back->mName, "x");
    EXPECT_TRUE(Same(back->mSamples.mpStorage[1].mValue, Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(back->mSamples.mpStorage[1].mTime, 2.0f);
    EXPECT_EQ(back->mSamples.mpStorage[0].mRecipTimeToNextSample, 0.5f);
}

TEST_F(CompressedKeysTest, OneKeyCurvesComeBackExactly) {
    KeyframedValue<Vector3> position;
    position.SetValue(1.25f, Vector3(0.3f, -7.1f, 2.9f), d_bool(false));
    auto positionKeys = Compressed<CompressedVector3Keys>(position);
    // A single position needs no packed sample, so its value avoids quantisation and returns
    // exactly. The interpolate flag is not kept: false goes in and true comes back.
    EXPECT_EQ(positionKeys->mSamples.mSize, 0);
    auto positionBack = Decompressed<Vector3>(*positionKeys);
    ASSERT_EQ(positionBack->GetNumSamples(), 1);
    EXPECT_EQ(positionBack->mSamples.mpStorage[0].mTime, 1.25f);
    EXPECT_TRUE(Same(positionBack->mSamples.mpStorage[0].mValue, Vector3(0.3f, -7.1f, 2.9f)));
    EXPECT_TRUE(positionBack->mSamples.mpStorage[0].mbInterpolateToNextKey);

    KeyframedValue<Quaternion> rotation;
    rotation.SetValue(0.5f, Quaternion(0.0f, 0.0f, 0.0f, -1.0f), d_bool(false));
    auto rotationKeys = Compressed<CompressedQuaternionKeys>(rotation);
    ASSERT_EQ(rotationKeys->mSamples.mSize, 1);
    EXPECT_EQ(rotationKeys->mSamples.mpStorage[0].mTimeCode, 0);
    // With x, y and z at 0, only the top bit is left, and it carries the negative sign of w.
    // Without it the key would come back with w = 1.
    EXPECT_EQ(rotationKeys->mSamples.mpStorage[0].mPackedValue, 0x80000000u);
    auto rotationBack = Decompressed<Quaternion>(*rotationKeys);
    ASSERT_EQ(rotationBack->GetNumSamples(), 1);
    EXPECT_EQ(rotationBack->mSamples.mpStorage[0].mTime, 0.5f);
    EXPECT_TRUE(Same(rotationBack->mSamples.mpStorage[0].mValue, Quaternion(0.0f, 0.0f, 0.0f, -1.0f)));
    EXPECT_FALSE(rotationBack->mSamples.mpStorage[0].mbInterpolateToNextKey);
}

TEST_F(CompressedKeysTest, CodesAtTheEdgesOfTimeAndBox) {
    // Keys sharing one time all take code 0; a flat axis takes code 0 and decodes exactly.
    KeyframedValue<Vector3> sameTime;
    // Pushing into the array bypasses SetValue, so the times are set by hand below.
    sameTime.mSamples.Push_Back().mValue = Vector3(5.0f, 1.0f, 0.0f);
    sameTime.mSamples.Push_Back().mValue = Vector3(5.0f, 3.0f, 0.0f);
    sameTime.mSamples.mpStorage[0].mTime = sameTime.mSamples.mpStorage[1].mTime = 4.0f;
    sameTime.mSamples.mpStorage[1].mbInterpolateToNextKey = d_bool(false);
    auto keys = Compressed<CompressedVector3Keys>(sameTime);
    ASSERT_EQ(keys->mSamples.mSize, 2);
    // 0x8000 is time code 0 plus the interpolate flag, which the first key has by default.
    EXPECT_EQ(keys->mSamples.mpStorage[0].mTimeCode, 0x8000);
    EXPECT_EQ(keys->mSamples.mpStorage[1].mTimeCode, 0);
    // The low ten bits hold x. Both keys have x = 5, so the box has no width there and the code
    // must be 0.
    EXPECT_EQ(keys->mSamples.mpStorage[1].mPackedValue & 0x3FFu, 0u);
    auto back = Decompressed<Vector3>(*keys);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back->mSamples.mpStorage[i].mTime, 4.0f);
        EXPECT_EQ(back->mSamples.mpStorage[i].mValue.x, 5.0f);
    }
    // Mover curves stay; curves without keys go.
    KeyframedValue<Vector3> mover;
    mover.mFlags = AnimationValueInterfaceBase::kMoverValue;
    mover.SetValue(0.0f, Vector3(), d_bool(true));
    EXPECT_EQ(mover.Compress(), &mover);
    KeyframedValue<Quaternion> empty;
    EXPECT_EQ(empty.Compress(), nullptr);
}

TEST_F(CompressedKeysTest, DamagedRecordsFailTheRead) {
    // A sample count past the end of the stream.
    WriteBody("count.bin", BytesOf(0, 0, 0, 0x40000000, 0x1000, 0x1234));
    // The count 0x1000 asks for 4096 samples, far more than the bytes that follow can supply.
    CompressedQuaternionKeys rotation;
    EXPECT_FALSE(Read("count.bin", rotation));
    // A hand-made rotation whose codes make x² + y² + z² exceed 1 decodes to a number.
    CompressedQuaternionKeys handMade;
    handMade.mSamples.Push_Back().mPackedValue = 0x1FFu | (0x1FFu << 10) | (0x1FFu << 20);
    auto back = Decompressed<Quaternion>(handMade);
    const Quaternion &q = back->mSamples.mpStorage[0].mValue;
    EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w));
    // w comes from what x, y and z leave of 1; when that is negative it must become 0, since its
    // square root would be NaN.
    EXPECT_EQ(q.w, 0.0f);
}

} // namespace
