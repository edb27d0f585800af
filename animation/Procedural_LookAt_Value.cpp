/*
 * Connects a rotation mixer to a look-at: ComputeValue asks the owning Procedural_LookAt for the
 * rotation and keeps it in mValue. Its serialize operation is empty, so the owner pointer has to
 * be set after a read, which Procedural_LookAt does.
 */
#include "animation/Procedural_LookAt_Value.h"

#include "animation/Procedural_LookAt.h"
#include "meta/MetaHelpers.h"

void Procedural_LookAt_Value::ComputeValue(float) {
    // A value that has not been given its owner yet keeps its present mValue, at first the default
    // quaternion.
    if (mpLookAt)
        mValue = mpLookAt->ComputeLookRotation();
}

MetaClassDescription *Procedural_LookAt_Value::GetMetaClassDescription() {
    return MetaClassDescription_Typed<Procedural_LookAt_Value>::GetMetaClassDescription();
}

void Procedural_LookAt_Value::MetaOperation_Serialize(void *, const MetaClassDescription *,
                                                      const MetaMemberDescription *, void *) {}

MetaClassDescription *Procedural_LookAt_Value::InternalGetMetaClassDescription() {
    using V = Procedural_LookAt_Value;
    return MetaHelpers::Register<V>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &V::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<AnimatedValueInterface<Quaternion>> base;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_AnimatedValueInterface<Quaternion>",
                                        MetaHelpers::BaseClassOffset<V, AnimatedValueInterface<Quaternion>>());
    });
}
