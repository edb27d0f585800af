#pragma once
// Interpolation (meta operation 12) of the built-in values: the object moves a fraction of the way
// toward the value of a Meta::Interpolation record. d_bool and String switch to the other value at
// one half; numbers and Vector3 blend linearly in single precision.
class MetaClassDescription;
class MetaMemberDescription;
class String;
class d_bool;
class d_ulong;
struct Vector3;

template <class T>
void MetaOperation_InterpolateIntrinsic(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

#define META_INTERPOLATE_INTRINSIC(T)                                                                              \
    template <>                                                                                                    \
    void MetaOperation_InterpolateIntrinsic<T>(void *pObj, const MetaClassDescription *pClass,                    \
                                               const MetaMemberDescription *pMember, void *pArgs)
META_INTERPOLATE_INTRINSIC(d_bool);
META_INTERPOLATE_INTRINSIC(int);
META_INTERPOLATE_INTRINSIC(float);
META_INTERPOLATE_INTRINSIC(d_ulong); // the data's "unsigned long"
META_INTERPOLATE_INTRINSIC(Vector3);
META_INTERPOLATE_INTRINSIC(String);
#undef META_INTERPOLATE_INTRINSIC

// Installs the six operations, named "MetaOp_InterpolateID - Intrinsic", into their descriptions.
void RegisterInterpolateMetaOps();
