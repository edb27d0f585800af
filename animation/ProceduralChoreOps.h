#pragma once
// The chore operations the procedural animations share: added to a chore, a resource gets its
// contribution curve and the animation's resource keys; started on a chore agent, the animation
// binds to the agent with the resource's keys, then plays as any animation does.
#include "animation/Animation.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "meta/MetaClassDescription_Typed.h"

namespace ProceduralChoreOps {

template <class T> void AddToChore(void *pArgs) {
    auto *resource = static_cast<ChoreResource *>(pArgs);
    if (!resource)
        return;
    resource->EnsureContributionCurve();
    T::WriteResourceProperties(resource->mResourceProperties);
}

template <class T> void AddToChoreAgentInst(void *pObj, const MetaMemberDescription *pMember, void *pArgs) {
    auto *self = static_cast<T *>(pObj);
    auto *instance = static_cast<ChoreAgentInst *>(pArgs);
    if (!self || !instance)
        return;
    ChoreResource *resource = instance->mpResource;
    self->BindToAgent(instance->mpAgent, resource ? &resource->mResourceProperties : nullptr);
    Animation::MetaOperation_AddToChoreAgentInst(static_cast<Animation *>(self),
                                                 MetaClassDescription_Typed<Animation>::GetMetaClassDescription(),
                                                 pMember, pArgs);
}

} // namespace ProceduralChoreOps
