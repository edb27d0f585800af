/*
 * Moves a value toward another in place: pObj holds the start and receives the result, while the
 * argument record brings the target and the fraction. Floats and the parts of a Vector3 go through
 * Blend, d_bool and String through SwitchAtHalf, and the two integer types take a 64-bit
 * difference and clamp the result. RegisterInterpolateMetaOps attaches these functions to their
 * class descriptions.
 */
#include "meta/InterpolateIntrinsic.h"

#include <cmath>
#include <cstdint>

#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaInterpolation.h"

namespace {

template <class T>
void SwitchAtHalf(void *pObj, const Meta::Interpolation &args) {
    // A fraction that is no number takes the other value, as one half does.
    if (!(args.mFraction < 0.5f))
        *static_cast<T *>(pObj) = *static_cast<const T *>(args.mpOther);
}

// The fraction is not clamped: from 10 to 20 at 1.5 gives 25. At 1 the result can miss the target
// by rounding when the two values differ greatly in size.
float Blend(float current, float target, float fraction) { return current + (target - current) * fraction; }

} // namespace

template <>
void MetaOperation_InterpolateIntrinsic<d_bool>(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                                void *pArgs) {
    // pArgs must be a Meta::Interpolation whose mpOther points to a value of the object's own
    // type; the other five operations need the same.
    SwitchAtHalf<d_bool>(pObj, *static_cast<Meta::Interpolation *>(pArgs));
}

template <>
void MetaOperation_InterpolateIntrinsic<String>(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                                void *pArgs) {
    SwitchAtHalf<String>(pObj, *static_cast<Meta::Interpolation *>(pArgs));
}

template <>
void MetaOperation_InterpolateIntrinsic<float>(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                               void *pArgs) {
    const auto &args = *static_cast<Meta::Interpolation *>(pArgs);
    float &value = *static_cast<float *>(pObj);
    value = Blend(value, *static_cast<const float *>(args.mpOther), args.mFraction);
}

template <>
void MetaOperation_InterpolateIntrinsic<Vector3>(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                                 void *pArgs) {
    const auto &args = *static_cast<Meta::Interpolation *>(pArgs);
    Vector3 &value = *static_cast<Vector3 *>(pObj);
    const Vector3 &target = *static_cast<const Vector3 *>(args.mpOther);
    value.x = Blend(value.x, target.x, args.mFraction);
    value.y = Blend(value.y, target.y, args.mFraction);
    value.z = Blend(value.z, target.z, args.mFraction);
}

// The difference is taken exactly (it can exceed 32 bits), and a blend that leaves the integer's
// range, as a fraction outside 0..1 can make it, stops at the range's end; a blend that is no
// number leaves the value as it was.
template <>
void MetaOperation_InterpolateIntrinsic<int>(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                             void *pArgs) {
    const auto &args = *static_cast<Meta::Interpolation *>(pArgs);
    int32_t &value = *static_cast<int32_t *>(pObj);
    // From -2000000000 to 2000000000 the difference is 4000000000, too large for an int32_t.
    const int64_t difference = int64_t{*static_cast<const int32_t *>(args.mpOther)} - value;
    // From 10 to 20 at 0.25 the blend is 12.5, stored as 12 because the final cast cuts toward
    // zero. Single precision also rounds integers above 16777216, even at fraction 0.
    const float blend = static_cast<float>(value) + static_cast<float>(difference) * args.mFraction;
    // This test must come first: a NaN fails both range comparisons below and would reach the
    // cast, which is undefined for it.
    if (std::isnan(blend))
        return;
    // The limit is 2 to the 31st, which a float holds exactly while INT32_MAX it cannot. The lower
    // limit itself fits an int32_t, hence the strict comparison there.
    if (blend >= 2147483648.0f)
        value = INT32_MAX;
    else if (blend < -2147483648.0f)
        value = INT32_MIN;
    else
        value = static_cast<int32_t>(blend);
}

template <>
void MetaOperation_InterpolateIntrinsic<d_ulong>(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                                 void *pArgs) {
    const auto &args = *static_cast<Meta::Interpolation *>(pArgs);
    d_ulong &value = *static_cast<d_ulong *>(pObj);
    const int64_t difference = int64_t{static_cast<const d_ulong *>(args.mpOther)->mValue} - value.mValue;
    const float blend = static_cast<float>(value.mValue) + static_cast<float>(difference) * args.mFraction;
    if (std::isnan(blend))
        return;
    // From 10 to 0 at 1.5 the blend is -5, which is stored as 0.
    if (blend < 0.0f)
        value = 0u;
    else if (blend >= 4294967296.0f)
        value = 4294967295u;
    else
        value = static_cast<uint32_t>(blend);
}

namespace {

template <class T>
void InstallInterpolation(MetaOperationDescription &record) {
    record.mId = MetaOp_InterpolateID;
    record.mpOpName = "MetaOp_InterpolateID - Intrinsic";
    record.mpOpFn = &MetaOperation_InterpolateIntrinsic<T>;
    MetaClassDescription_Typed<T>::GetMetaClassDescription()->InstallMetaOperation(&record);
}

} // namespace

void RegisterInterpolateMetaOps() {
    // One record per type, as each carries its own function pointer. They are static because the
    // descriptions are given their addresses.
    static MetaOperationDescription string, boolean, integer, real, unsignedLong, vector;
    InstallInterpolation<String>(string);
    InstallInterpolation<d_bool>(boolean);
    InstallInterpolation<int>(integer);
    InstallInterpolation<float>(real);
    InstallInterpolation<d_ulong>(unsignedLong);
    InstallInterpolation<Vector3>(vector);
}
