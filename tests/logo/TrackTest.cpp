// Tracks, vectors, colours and matrices of the logo library.
#include "logo/Core/ByteColor.h"
#include "logo/Core/Matrix.h"
#include "logo/Core/Track.h"

#include <gtest/gtest.h>

// Checks keyframe tracks, then vectors, colours and matrices, against values worked out by hand.
// Keys go in through SetKeys and Evaluate reads the track at a time: before the first key and
// after the last it holds their values, and in between it interpolates linearly. Here time 10 is
// halfway from 0 to 20, which gives 0.5.
TEST(LogoTrack, TwoKeysHoldAtBothEndsAndInterpolateBetween) {
    FloatTrack track;
    const FloatKey keys[2] = {{0, 0}, {20, 1}};
    track.SetKeys(keys, 2);
    const struct {
        float time, value;
    } cases[] = {{-5, 0}, {0, 0}, {10, 0.5f}, {20, 1}, {30, 1}};
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(track.Evaluate(c.time), c.value) << "t = " << c.time;
}

// A caller that reads out must set it beforehand, since a held value is only returned.
TEST(LogoTrack, OutIsWrittenOnlyWhenInterpolated) {
    FloatTrack track;
    const FloatKey keys[3] = {{0, 0}, {10, 4}, {20, 8}};
    track.SetKeys(keys, 3);
    float out = -1;
    EXPECT_FLOAT_EQ(track.Evaluate(10.0f, &out), 4) << "an inner key's time starts the segment after it";
    EXPECT_FLOAT_EQ(out, 4);
    out = -1;
    EXPECT_FLOAT_EQ(track.Evaluate(25.0f, &out), 8);
    EXPECT_FLOAT_EQ(out, -1) << "held at the end: not written";
}

TEST(LogoTrack, EmptyTrackGainsAZeroKeyAndSetKeysKeepsLaterKeys) {
    // Evaluate is not a pure read on an empty track: it adds the zero key that Count then sees.
    VectorTrack empty;
    const Vec3 v = empty.Evaluate(3.0f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(empty.Count(), 1u);

    FloatTrack track;
    FloatKey eight[8];
    for (int i = 0; i < 8; ++i)
        eight[i] = {float(i), float(10 * i)};
    track.SetKeys(eight, 8);
    const FloatKey two[2] = {{0, 100}, {1, 200}};
    // SetKeys overwrites from the front and never shrinks the track here, so keys 2 to 7 keep
    // their old times and values.
    track.SetKeys(two, 2);
    EXPECT_EQ(track.Count(), 8u);
    EXPECT_FLOAT_EQ(track[1].value, 200);
    EXPECT_FLOAT_EQ(track[7].value, 70);
}

TEST(LogoTrack, VectorsColoursAndMatrices) {
    EXPECT_FLOAT_EQ(Vec3::Normalize(Vec3(3, 0, 4)).x, 0.6f);
    EXPECT_FLOAT_EQ(Vec3::Normalize(Vec3(3, 0, 4)).z, 0.8f);
    // A zero vector has no direction and comes back as zero instead of being divided by its
    // length.
    EXPECT_EQ(Vec3::Normalize(Vec3()).x, 0.0f);

    // Each channel must survive the trip through float, even if the product with 255 lands
    // slightly off a whole number.
    for (int channel : {0, 19, 51, 187, 255}) {
        const ByteColor colour(channel / 255.0f, channel / 255.0f, channel / 255.0f, 1.0f);
        EXPECT_EQ(colour.r, channel);
        EXPECT_EQ(colour.R(), channel / 255.0f);
    }
    EXPECT_EQ(ByteColor().a, 255);

    float m[16], inverse[16], product[16], determinant = -1;
    MatrixIdentity(m);
    m[4 * 1 + 0] = 2; // a row with a zero row below: singular
    for (int c = 0; c < 4; ++c)
        m[8 + c] = 0;
    MatrixInverse(inverse, m, &determinant);
    EXPECT_EQ(determinant, 0.0f);
    EXPECT_EQ(inverse[0], 1.0f);
    // With no inverse to give, the result has identity values here; a copy of m would hold 2.
    EXPECT_EQ(inverse[4], 0.0f);

    float rotation[16];
    MatrixIdentity(rotation);
    MatrixRotationAxis(rotation, Vec3(0, 0, 1), 90);
    rotation[12] = 5; // cleared by the rotation? no: set after, a translation
    MatrixInverse(inverse, rotation, &determinant);
    EXPECT_NEAR(determinant, 1.0f, 1e-5f);
    MatrixMultiply(product, rotation, inverse);
    // Indexes 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
    Vec3 point;
    // The rotation applies first, taking (1, 0, 0) to (0, 1, 0); the translation then makes it (5,
    // 1, 0).
    MatrixTransformPoint(point, Vec3(1, 0, 0), rotation);
    EXPECT_NEAR(point.x, 5.0f, 1e-5f);
    EXPECT_NEAR(point.y, 1.0f, 1e-5f);
}
