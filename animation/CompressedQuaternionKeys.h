#pragma once
// The file form of a rotation curve: every key in 6 bytes, a 16-bit time code inside the curve's
// time span and the rotation packed into 32 bits. Like the position form it lives only in files
// and during a save.
#include <cstdint>

#include "animation/AnimationValueInterfaceBase.h"
#include "core/DCArray.h"
#include "core/Quaternion.h"

template <class T> class KeyframedValue;

class CompressedQuaternionKeys : public AnimationValueInterfaceBase {
public:
    struct Sample {
        uint16_t mTimeCode = 0; // bits 0-14 the time code, bit 15 interpolate to the next key
        uint32_t mPackedValue = 0;
    };

    // Files make these through their descriptions.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::Standard;

    CompressedQuaternionKeys() = default;

    // Takes the curve's name, flags and keys; packing quantises each rotation.
    void CompressFrom(const KeyframedValue<Quaternion> &curve);

    MetaClassDescription *GetValueClassDescription() override { return GetMetaClassDescription(); }
    MetaClassDescription *GetClassDescription() override { return GetMetaClassDescription(); }
    AnimationValueInterfaceBase *Decompress() override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    float mMinTime = 0.0f;
    float mMaxTime = 0.0f;
    DCArray<Sample> mSamples;
};
