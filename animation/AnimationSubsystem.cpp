#include "animation/AnimationSubsystem.h"

#include "animation/Animation.h"
#include "animation/CompressedQuaternionKeys.h"
#include "animation/CompressedVector3Keys.h"
#include "animation/KeyframedValue.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "scene/AgentModules.h"

void AnimationSubsystem::Initialize() {
    AgentModules::SetSetupStep(AgentModules::eSetup_Skeleton, &SkeletonInstance::SetupAgent);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Skeleton, &SkeletonInstance::CreateModuleProperties);
    // Files find value classes only among the descriptions that exist.
    MetaClassDescription_Typed<KeyframedValue<d_bool>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<float>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Vector3>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Quaternion>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Color>>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedVector3Keys>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedQuaternionKeys>::GetMetaClassDescription();
    MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
    MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription();
}

void AnimationSubsystem::Shutdown() {
    AgentModules::SetSetupStep(AgentModules::eSetup_Skeleton, nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Skeleton, nullptr);
}
