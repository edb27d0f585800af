/*
 * Hands a joint's rotation mixer the rotation that ProceduralEyes computes: ComputeValue stores
 * the owner's answer in mValue, and the rest registers the class with the meta system, with an
 * empty serialize operation so that a stream gets nothing from it.
 */
#include "animation/ProceduralEyes_Eye_Value.h"

#include "animation/ProceduralEyes.h"
#include "meta/MetaHelpers.h"

void ProceduralEyes_Eye_Value::ComputeValue(float) {
    // Without an owner mValue stays as it was: the default quaternion from construction, or the
    // last computed one.
    if (mpEyes)
        mValue = mpEyes->ComputeEyeRotation();
}

MetaClassDescription *ProceduralEyes_Eye_Value::GetMetaClassDescription() {
    return MetaClassDescription_Typed<ProceduralEyes_Eye_Value>::GetMetaClassDescription();
}

void ProceduralEyes_Eye_Value::MetaOperation_Serialize(void *, const MetaClassDescription *,
                                                       const MetaMemberDescription *, void *) {}

MetaClassDescription *ProceduralEyes_Eye_Value::InternalGetMetaClassDescription() {
    using V = ProceduralEyes_Eye_Value;
    return MetaHelpers::Register<V>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &V::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<AnimatedValueInterface<Quaternion>> base;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_AnimatedValueInterface<Quaternion>",
                                        MetaHelpers::BaseClassOffset<V, AnimatedValueInterface<Quaternion>>());
    });
}
