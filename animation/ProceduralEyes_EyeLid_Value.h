#pragma once
// The local position of one eyelid joint in bone lengths (a homogenized value): its rest position,
// moved along the joint's Y axis while the owning ProceduralEyes blinks.
#include "animation/AnimatedValueInterface.h"
#include "core/Vector3.h"

class ProceduralEyes;

class ProceduralEyes_EyeLid_Value : public AnimatedValueInterface<Vector3> {
public:
    ProceduralEyes_EyeLid_Value() { mFlags = kHomogenized; }

    // The time is not used: the blinks follow the game time.
    void ComputeValue(float time) override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    // Nothing of the value is stored.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    float mBoneLength = 1.0f;
    Vector3 mRestOffset;
    ProceduralEyes *mpEyes = nullptr; // the owner
};
