#pragma once
// The file form of a position curve: every key in 6 bytes, a 16-bit time code inside the curve's
// time span and a 32-bit position packed inside the box of all its keys. It exists only in files
// and during a save; reading turns it straight back into a keyframed curve, and nothing ever
// evaluates it.
#include <cstdint>

#include "animation/AnimationValueInterfaceBase.h"
#include "core/BoundingBox.h"
#include "core/DCArray.h"
#include "core/Vector3.h"

template <class T> class KeyframedValue;
class MetaStream;

class CompressedVector3Keys : public AnimationValueInterfaceBase {
public:
    struct Sample {
        uint16_t mTimeCode = 0; // bits 0-14 the time code, bit 15 interpolate to the next key
        uint32_t mPackedValue = 0;
    };

    // Files make these through their descriptions.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::Standard;

    CompressedVector3Keys() = default;

    // Takes the curve's name, flags and keys; a curve of one key gives no samples, the box minimum
    // and mMinTime carrying that key.
    void CompressFrom(const KeyframedValue<Vector3> &curve);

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
    BoundingBox mKeyBox;
    DCArray<Sample> mSamples;
};
