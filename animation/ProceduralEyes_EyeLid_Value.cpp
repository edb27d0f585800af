/*
 * Places an eyelid joint by adding the shared blink offset to its rest position, both in bone
 * lengths. The owner fills in the fields when it builds the value, and each evaluation reads the
 * owner's current blink state.
 */
#include "animation/ProceduralEyes_EyeLid_Value.h"

#include "animation/ProceduralEyes.h"
#include "meta/MetaHelpers.h"

void ProceduralEyes_EyeLid_Value::ComputeValue(float) {
    if (!mpEyes)
        return;
    // The offset is divided to match the rest position's unit: -0.014 on a length of 0.1 lowers Y
    // by 0.14. BuildValues makes no value for a zero length, which keeps this division valid.
    mValue = Vector3(mRestOffset.x, mRestOffset.y + mpEyes->GetBlinkOffset() / mBoneLength, mRestOffset.z);
}

MetaClassDescription *ProceduralEyes_EyeLid_Value::GetMetaClassDescription() {
    return MetaClassDescription_Typed<ProceduralEyes_EyeLid_Value>::GetMetaClassDescription();
}

// Deliberately empty, and registered below as this type's serialize operation.
void ProceduralEyes_EyeLid_Value::MetaOperation_Serialize(void *, const MetaClassDescription *,
                                                          const MetaMemberDescription *, void *) {}

MetaClassDescription *ProceduralEyes_EyeLid_Value::InternalGetMetaClassDescription() {
    using V = ProceduralEyes_EyeLid_Value;
    return MetaHelpers::Register<V>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &V::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<AnimatedValueInterface<Vector3>> base;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_AnimatedValueInterface<Vector3>",
                                        MetaHelpers::BaseClassOffset<V, AnimatedValueInterface<Vector3>>());
    });
}
