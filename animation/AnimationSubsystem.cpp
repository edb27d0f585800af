/*
 * Connects animation to agent set-up by storing function pointers in the AgentModules slots, and
 * builds class descriptions ahead of file loading by requesting each one. Shutdown empties the
 * same slots but leaves the descriptions alone. A slot newly filled in Initialize therefore needs
 * a matching null in Shutdown.
 */
#include "animation/AnimationSubsystem.h"

#include "animation/Animation.h"
#include "animation/CompressedQuaternionKeys.h"
#include "animation/CompressedVector3Keys.h"
#include "animation/FootSteps.h"
#include "animation/KeyframedValue.h"
#include "animation/ProceduralEyes.h"
#include "animation/ProceduralEyes_EyeLid_Value.h"
#include "animation/ProceduralEyes_Eye_Value.h"
#include "animation/Procedural_LookAt.h"
#include "animation/Procedural_LookAt_Value.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "animation/WalkAnimator.h"
#include "scene/AgentModules.h"

void AnimationSubsystem::Initialize() {
    AgentModules::SetSetupStep(AgentModules::eSetup_Skeleton, &SkeletonInstance::SetupAgent);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Skeleton, &SkeletonInstance::CreateModuleProperties);
    // The walk animator has a set-up step but, unlike the skeleton and footsteps, registers no
    // prototype writer.
    AgentModules::SetSetupStep(AgentModules::eSetup_WalkAnimator, &WalkAnimator::SetupAgent);
    AgentModules::SetSetupStep(AgentModules::eSetup_FootSteps, &FootSteps::SetupAgent);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_FootSteps, &FootSteps::CreateModuleProperties);
    // Files find value classes only among the descriptions that exist.
    MetaClassDescription_Typed<KeyframedValue<d_bool>>::GetMetaClassDescription();
    // The returned pointers are dropped because the calls matter only for building the
    // descriptions. Each KeyframedValue instantiation is a class of its own and needs its own
    // line, as does any new class that files may name.
    MetaClassDescription_Typed<KeyframedValue<float>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Vector3>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Quaternion>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Color>>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedVector3Keys>::GetMetaClassDescription();
    MetaClassDescription_Typed<CompressedQuaternionKeys>::GetMetaClassDescription();
    MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
    MetaClassDescription_Typed<Procedural_LookAt>::GetMetaClassDescription();
    MetaClassDescription_Typed<Procedural_LookAt_Value>::GetMetaClassDescription();
    MetaClassDescription_Typed<ProceduralEyes>::GetMetaClassDescription();
    MetaClassDescription_Typed<ProceduralEyes_Eye_Value>::GetMetaClassDescription();
    MetaClassDescription_Typed<ProceduralEyes_EyeLid_Value>::GetMetaClassDescription();
    MetaClassDescription_Typed<Skeleton>::GetMetaClassDescription();
}

void AnimationSubsystem::Shutdown() {
    // Null takes the function out of the slot, so that agent set-up no longer reaches into this
    // subsystem once it has ended.
    AgentModules::SetSetupStep(AgentModules::eSetup_Skeleton, nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Skeleton, nullptr);
    AgentModules::SetSetupStep(AgentModules::eSetup_WalkAnimator, nullptr);
    AgentModules::SetSetupStep(AgentModules::eSetup_FootSteps, nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_FootSteps, nullptr);
}
