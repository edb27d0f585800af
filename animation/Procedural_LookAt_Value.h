#pragma once
// The rotation of a look-at's host joint, asked of the owning Procedural_LookAt at each evaluation.
#include "animation/AnimatedValueInterface.h"
#include "core/Quaternion.h"

class Procedural_LookAt;

class Procedural_LookAt_Value : public AnimatedValueInterface<Quaternion> {
public:
    Procedural_LookAt_Value() { mValue = Quaternion(); }

    // The time is not used.
    void ComputeValue(float time) override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    // Nothing of the value is stored.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    Procedural_LookAt *mpLookAt = nullptr; // the owner
};
