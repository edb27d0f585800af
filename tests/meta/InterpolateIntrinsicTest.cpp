/*
 * Checks the interpolation operation that is registered for six basic types. Interpolate hands a
 * copy of the current value to the operation together with a fraction and a pointer to the target,
 * and the operation blends into that copy. Numeric types blend linearly, the integer ones are also
 * kept within their range, and d_bool and String switch from one value to the other at one half.
 * The fixture registers the operations before each test, since the helper supplies no default to
 * fall back on.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "core/String.h"
#include "core/Vector3.h"
#include "meta/InterpolateIntrinsic.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaInterpolation.h"
#include "meta/PerformMetaOperation.h"
#include "tests/meta/NamedTypesTest.h"

namespace {

// Through the installed record, as the animation manager performs it.
template <class T>
T Interpolate(T current, T target, float fraction) {
    // args keeps a pointer to target, so target must live until the operation has run. The blend
    // overwrites current, which is this function's own copy, and the caller's value stays as it
    // was.
    Meta::Interpolation args{fraction, &target};
    PerformMetaOperation(&current, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_InterpolateID, nullptr, &args);
    return current;
}

class InterpolateIntrinsic : public NamedTypesTest {
protected:
    void SetUp() override { RegisterInterpolateMetaOps(); }
};

} // namespace

TEST_F(InterpolateIntrinsic, InstalledOnTheSixTypes) {
    for (MetaClassDescription *description :
         {MetaClassDescription_Typed<String>::GetMetaClassDescription(),
          MetaClassDescription_Typed<d_bool>::GetMetaClassDescription(),
          MetaClassDescription_Typed<int>::GetMetaClassDescription(),
          MetaClassDescription_Typed<float>::GetMetaClassDescription(),
          MetaClassDescription_Typed<d_ulong>::GetMetaClassDescription(),
          MetaClassDescription_Typed<Vector3>::GetMetaClassDescription()}) {
        ASSERT_NE(description->mMetaOperations[MetaOp_InterpolateID], nullptr);
        EXPECT_STREQ(description->mMetaOperations[MetaOp_InterpolateID]->mpOpName, "MetaOp_InterpolateID - Intrinsic");
    }
    // double stands for the types outside the six: its slot must stay empty after registration.
    EXPECT_EQ(MetaClassDescription_Typed<double>::GetMetaClassDescription()->mMetaOperations[MetaOp_InterpolateID],
              nullptr);
}

TEST_F(InterpolateIntrinsic, IntTruncatesTowardZero) {
    // 10 toward 20 at 0.25 is 12.5 and gives 12. From -10 toward 0 it is -7.5 and gives -7, where
    // rounding down would give -8. With a NaN fraction the current value is kept.
    const struct {
        int32_t current, target;
        float fraction;
        int32_t expected;
    } cases[] = {
        {10, 20, 0.25f, 12},
        {10, 0, 0.25f, 7},
        {-10, 0, 0.25f, -7},
        {5, 9, 0.0f, 5},
        {5, 9, 1.0f, 9},
        // The difference exceeds 32 bits; the blend stops at the ends of the range.
        {INT32_MIN, INT32_MAX, 1.0f, INT32_MAX},
        {INT32_MAX, INT32_MIN, 1.0f, INT32_MIN},
        {0, 2000000000, 2.0f, INT32_MAX},
        {0, -2000000000, 2.0f, INT32_MIN},
        {3, 8, std::numeric_limits<float>::quiet_NaN(), 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Interpolate<int>(c.current, c.target, c.fraction), c.expected)
            << c.current << " -> " << c.target << " at " << c.fraction;
}

TEST_F(InterpolateIntrinsic, UnsignedLongClampsToItsRange) {
    // The step from 10 to 4 is negative and must not wrap around in unsigned arithmetic: 10 - 6 *
    // 0.5 is 7. At a fraction of 2 the same pair would reach -2 and stops at 0, and the last row
    // would pass the largest 32-bit value and stops there.
    const struct {
        uint32_t current, target;
        float fraction;
        uint32_t expected;
    } cases[] = {
        {10, 4, 0.5f, 7},
        {4, 10, 0.5f, 7},
        {10, 4, 2.0f, 0},
        {0, 4000000000u, 1.0f, 4000000000u},
        {4000000000u, 0, 0.5f, 2000000000u},
        {4000000000u, 4294967295u, 3.0f, 4294967295u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(static_cast<uint32_t>(Interpolate<d_ulong>(c.current, c.target, c.fraction)), c.expected)
            << c.current << " -> " << c.target << " at " << c.fraction;
}

TEST_F(InterpolateIntrinsic, FloatAndVector3BlendLinearly) {
    // The inputs and results can be held exactly in binary floating point, which is why exact
    // comparison works here.
    EXPECT_EQ(Interpolate(1.0f, 3.0f, 0.25f), 1.5f);
    EXPECT_EQ(Interpolate(1.0f, 3.0f, 0.0f), 1.0f);
    EXPECT_EQ(Interpolate(1.0f, 3.0f, 1.0f), 3.0f);
    EXPECT_EQ(Interpolate(Vector3(0, 10, -4), Vector3(10, 0, 4), 0.5f), Vector3(5, 5, 0));
}

TEST_F(InterpolateIntrinsic, BoolAndStringSwitchAtOneHalf) {
    // NaN fails every ordered comparison, so here it gives the target, the same as a fraction of
    // one half or more. An int keeps its current value instead.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Interpolate(d_bool(false), d_bool(true), 0.49f));
    EXPECT_TRUE(Interpolate(d_bool(false), d_bool(true), 0.5f));
    EXPECT_TRUE(Interpolate(d_bool(false), d_bool(true), nan));
    EXPECT_TRUE(Interpolate(d_bool(true), d_bool(false), 0.49f));
    EXPECT_EQ(Interpolate(String("first"), String("second"), 0.49f), "first");
    EXPECT_EQ(Interpolate(String("first"), String("second"), 0.5f), "second");
    EXPECT_EQ(Interpolate(String("first"), String("second"), nan), "second");
}
