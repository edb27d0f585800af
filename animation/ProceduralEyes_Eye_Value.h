#pragma once
// The local rotation of one eye joint, asked of the owning ProceduralEyes at each evaluation.
#include "animation/AnimatedValueInterface.h"
#include "core/Quaternion.h"

class ProceduralEyes;

class ProceduralEyes_Eye_Value : public AnimatedValueInterface<Quaternion> {
public:
    ProceduralEyes_Eye_Value() { mValue = Quaternion(); }

    // The time is not used: the eyes follow the game time.
    void ComputeValue(float time) override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    // Nothing of the value is stored.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    ProceduralEyes *mpEyes = nullptr; // the owner
};
