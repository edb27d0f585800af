/*
 * Connects an agent's running animations to what they drive: skeleton, mover, mesh textures and
 * properties. ApplyAnimation registers the controller, hooks its completion and hands each value
 * to the matching targets, with property values kept as records in the manager. Update then
 * evaluates the skeleton, mesh and property parts by mask, for one manager or, through UpdateAll,
 * for each one in a shared list. When a controller completes, its callback reaches
 * RemoveController, which takes its values out again; RemoveAllAnimations and the destructor rely
 * on that same path.
 */
#include "animation/AnimationManager.h"

#include <cstddef>

#include "animation/Animation.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/MeshAnimationHooks.h"
#include "animation/SkeletonInstance.h"
#include "core/ConsoleBase.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaInterpolation.h"
#include "meta/PerformMetaOperation.h"
#include "resource/PropertyKeyFunction.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Mover.h"

namespace {

// Property weights up to this limit count as none, and the blend is skipped.
constexpr float kNoWeight = 1e-6f;
// Number of kills without effect after which RemoveAllAnimations gives up.
constexpr int32_t kMaxFailedPasses = 11;
// Room for one property value on the stack: the largest value class is a String.
constexpr size_t kValueRoom = 64;

// Created at first use, so a manager constructed during static initialization already finds the
// list.
LinkedList<AnimationManager> &ManagerList() {
    static LinkedList<AnimationManager> list;
    return list;
}

// Built from the method and the manager, so the callback added by ApplyAnimation can be found
// again without storing a pointer to it.
FunctionBase::ID CompletionID(AnimationManager *manager) {
    return FunctionBase::MakeID(&AnimationManager::RemoveController, manager);
}

} // namespace

// The record owns only the key function. The animated value belongs to its animation and is not
// deleted here.
AnimationManager::AnimatedProperty::~AnimatedProperty() { delete mpKeyFunction; }

AnimationManager::AnimationManager() { ManagerList().AddTail(this); }

AnimationManager::~AnimationManager() {
    // Leaves the list first, so UpdateAll no longer reaches this manager. The agent is cleared
    // last, because RemoveController needs its node while the animations are being removed.
    ManagerList().Remove(this);
    RemoveAllAnimations();
    // Controllers that stayed (UI-owned) must never call back into this manager.
    for (const Ptr<PlaybackController> &controller : mpControllers) {
        // Loops because a controller carries one callback for each ApplyAnimation call.
        LinkedList<FunctionBase> &callbacks = controller->mCompletedCallbacks.mCallbacks;
        while (FunctionBase *hook = FunctionBase::Find(callbacks, CompletionID(this)))
            FunctionBase::Unlink(callbacks, hook);
    }
    while (AnimatedProperty *record = mAnimatedProperties.RemoveHead())
        delete record;
    mpControllers.clear();
    mpAgent = nullptr;
}

// Targets that cannot be found clear their bit in the local flags, so the loop over the values can
// use the remaining pointers without testing them again.
void AnimationManager::ApplyAnimation(Ptr<PlaybackController> controller, Ptr<Animation> animation, int32_t flags) {
    if (!controller || !animation)
        return;
    // Counts calls, whereas mpControllers is a set. Two animations applied under one controller
    // give a count of 2, one entry and two callbacks, and each callback later takes one off the
    // count.
    ++mNumAnimations;
    mpControllers.insert(controller);
    // One completion callback per call, also for a controller applied before.
    controller->mCompletedCallbacks.mCallbacks.AddTail(
        new Method<AnimationManager, PlaybackController>(this, &AnimationManager::RemoveController));

    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    SkeletonInstance *skeleton = nullptr;
    Mover *mover = nullptr;
    void *mesh = nullptr;
    const MeshAnimationHooks &meshHooks = MeshAnimationHooks::Get();
    if ((flags & kSkeleton) &&
        !(node && (skeleton = node->GetObjData<SkeletonInstance>(String::EmptyString(), false))))
        flags &= ~kSkeleton;
    // The mover learns its agent and controller once, ahead of the values added in the loop.
    if (flags & kMover) {
        mover = node ? node->GetObjData<Mover>(String::EmptyString(), true) : nullptr;
        if (!mover) {
            flags &= ~kMover;
        } else {
            mover->SetAgent(mpAgent);
            mover->AddController(controller);
        }
    }
    // The hooks are optional function pointers. Mesh values are applied only if both needed hooks
    // are set and the node has a mesh.
    if ((flags & kMesh) && !(node && meshHooks.findMesh && meshHooks.addTextureAnimationValue &&
                             (mesh = meshHooks.findMesh(node))))
        flags &= ~kMesh;
    // Stays null if properties were not asked for, so the loop tests this pointer in place of the
    // flag.
    PropertySet *props = (flags & kProperties) && mpAgent ? mpAgent->GetProps().GetObject() : nullptr;

    for (int32_t i = 0; i < animation->mValues.mSize; ++i) {
        AnimationValueInterfaceBase *value = animation->mValues.mpStorage[i];
        if (!value)
            continue;
        // The four tests are independent, so one value may go to several targets.
        if ((flags & kSkeleton) && value->IsSkeletonData())
            skeleton->AddAnimatedValue(controller, value);
        if ((flags & kMover) && (value->mFlags & AnimationValueInterfaceBase::kMoverValue))
            mover->AddAnimatedValue(controller, value);
        if ((flags & kMesh) && (value->mFlags & AnimationValueInterfaceBase::kMeshValue))
            meshHooks.addTextureAnimationValue(mesh, controller, value);
        // Whether the key exists is decided at this moment: a value whose key is missing gets no
        // record, even if the key is added later.
        if (props && (value->mFlags & AnimationValueInterfaceBase::kPropertyValue) &&
            props->ExistKey(value->mName, true)) {
            auto *record = new AnimatedProperty;
            record->mKeyName = value->mName;
            record->mpController = controller;
            record->mpValue = value;
            record->mpKeyFunction = PropertyKeyFunction::Create(props, value->mName);
            mAnimatedProperties.AddTail(record);
        }
    }
}

// Undoes one ApplyAnimation call. It serves as the completion callback, and the targets are looked
// up afresh because the node may have changed since the values were added.
void AnimationManager::RemoveController(PlaybackController *controller) {
    if (!controller)
        return;
    --mNumAnimations;
    mpControllers.erase(Ptr<PlaybackController>(controller));
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    if (node) {
        if (SkeletonInstance *skeleton = node->GetObjData<SkeletonInstance>(String::EmptyString(), false))
            skeleton->RemoveAnimatedValue(controller);
        const MeshAnimationHooks &meshHooks = MeshAnimationHooks::Get();
        if (meshHooks.findMesh && meshHooks.removeTextureAnimationValues)
            if (void *mesh = meshHooks.findMesh(node))
                meshHooks.removeTextureAnimationValues(mesh, controller);
    }
    AnimatedProperty *next = nullptr;
    for (AnimatedProperty *record = mAnimatedProperties.mpHead; record; record = next) {
        // The successor is read first, since the record may be deleted in this step.
        next = record->mpNext;
        if (record->mpController.get() == controller) {
            mAnimatedProperties.Remove(record);
            delete record;
        }
    }
    LinkedList<FunctionBase> &callbacks = controller->mCompletedCallbacks.mCallbacks;
    // Unlinks a single callback, matching the single decrement above. Others from further
    // ApplyAnimation calls with the same controller stay.
    FunctionBase::Unlink(callbacks, FunctionBase::Find(callbacks, CompletionID(this)));
}

// Relies on Kill to run the completion callback, which erases the controller from the set.
// Comparing the set's size before and after shows whether that happened.
void AnimationManager::RemoveAllAnimations() {
    int32_t failedPasses = 0;
    while (!mpControllers.empty()) {
        const size_t before = mpControllers.size();
        // A copy, because the set's own entry disappears while Kill is still running.
        Ptr<PlaybackController> first = *mpControllers.begin();
        first->Kill();
        // Failures add up over the whole call and are not reset by a success. At the eleventh the
        // loop stops, and the controllers still in the set stay there.
        if (mpControllers.size() >= before && ++failedPasses >= kMaxFailedPasses) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Can't remove all animations!\n";
            return;
        }
    }
}

// Keeps the last lookup and repeats it only if the node, the version of its object data or the
// mesh hook differs. A missing skeleton or mesh is remembered as well. The node must not be null.
const AnimationManager::UpdateTargets &AnimationManager::FindUpdateTargets(Node *node) {
    UpdateTargets &found = mUpdateTargets;
    const MeshAnimationHooks &meshHooks = MeshAnimationHooks::Get();
    if (found.mpNode == node && found.mObjDataVersion == node->GetObjDataVersion() &&
        found.mpFindMesh == meshHooks.findMesh)
        return found;
    found.mpNode = node;
    found.mObjDataVersion = node->GetObjDataVersion();
    found.mpFindMesh = meshHooks.findMesh;
    found.mpSkeleton = node->GetObjData<SkeletonInstance>(String::EmptyString(), false);
    found.mpMesh = meshHooks.findMesh ? meshHooks.findMesh(node) : nullptr;
    return found;
}

void AnimationManager::Update(int32_t mask) {
    Agent *agent = mpAgent;
    Node *node = agent ? agent->GetNode() : nullptr;
    if (!node)
        return;
    // A hidden agent skips only the pose; its mesh textures and properties still advance.
    if ((mask & kSkeleton) && !agent->IsHidden())
        if (SkeletonInstance *skeleton = FindUpdateTargets(node).mpSkeleton)
            skeleton->ComputePose();
    if (mask & kMesh) {
        const MeshAnimationHooks &meshHooks = MeshAnimationHooks::Get();
        // Looked at again: posing may have changed the node's object data.
        if (meshHooks.applyTextureAnimationValues)
            if (void *mesh = FindUpdateTargets(node).mpMesh)
                meshHooks.applyTextureAnimationValues(mesh);
    }
    if (mask & kProperties)
        UpdateProperties();
}

// Each record writes its key every frame: the animated value blended over the key's current value
// by the controller's and the value's contributions.
void AnimationManager::UpdateProperties() {
    PropertySet *props = mpAgent ? mpAgent->GetProps().GetObject() : nullptr;
    if (!props)
        return;
    for (AnimatedProperty *record = mAnimatedProperties.mpHead; record; record = record->mpNext) {
        // Looked up on each update, since the key may have been removed or given another type
        // after the record was made.
        PropertySet::KeyInfo *key = props->GetKeyInfo(record->mKeyName, false, true);
        void *current = key ? key->mValue.GetData() : nullptr;
        AnimationValueInterfaceBase *value = record->mpValue;
        // The type test also protects the raw copy below, which needs source and buffer to agree
        // on the class. Classes over kValueRoom bytes are skipped because they would not fit.
        MetaClassDescription *valueClass = value->GetValueClassDescription();
        // A key holding another type than the value is left alone.
        if (!current || key->mValue.GetClassDescription() != valueClass || valueClass->mClassSize > kValueRoom)
            continue;
        alignas(std::max_align_t) unsigned char temporary[kValueRoom];
        // Starts from the key's current value, so with a disabled value or an inactive controller
        // the same value is written back. When two records share a key, the second blends over
        // what the first wrote.
        valueClass->CopyConstruct(temporary, current);
        Ptr<PlaybackController> controller = record->mpController;
        if (!(value->mFlags & AnimationValueInterfaceBase::kDisabled) && controller->GetActive()) {
            value->ComputeValue(controller->GetTime());
            // Both contributions multiply: 0.5 from the controller and 0.5 from the value give a
            // blend fraction of 0.25.
            const float weight = controller->GetContribution() * value->GetContribution();
            if (weight > AnimationValueInterfaceBase::kFullWeight) {
                // The copy is destroyed before another is constructed in its place, otherwise
                // whatever a String holds would be lost.
                valueClass->Destroy(temporary);
                valueClass->CopyConstruct(temporary, value->GetValue());
            } else if (weight > kNoWeight) {
                Meta::Interpolation blend;
                blend.mFraction = weight;
                blend.mpOther = value->GetValue();
                PerformMetaOperation(temporary, valueClass, nullptr, MetaOp_InterpolateID,
                                     &Meta::MetaOperation_Interpolate, &blend);
            }
        }
        record->mpKeyFunction->Call(temporary, valueClass);
        // Ends the lifetime begun by CopyConstruct, as the raw buffer runs no destructor itself.
        valueClass->Destroy(temporary);
    }
}

// Visits the managers in order of construction. The link is read after Update, so a manager must
// not be destroyed during its own update.
void AnimationManager::UpdateAll(int32_t mask) {
    for (AnimationManager *manager = ManagerList().mpHead; manager; manager = manager->mpNext)
        manager->Update(mask);
}

MetaClassDescription *AnimationManager::InternalGetMetaClassDescription() {
    using M = AnimationManager;
    // Property records and cached update targets are not registered, as they are rebuilt at run
    // time.
    return MetaHelpers::Register<M>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<int> count;
        static MetaHelpers::MemberStorage<Set<Ptr<PlaybackController>>> controllers;
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<M>(&M::mpAgent));
        MetaHelpers::AddMember(description, count, "mNumAnimations", MetaHelpers::MemberOffset<M>(&M::mNumAnimations));
        MetaHelpers::AddMember(description, controllers, "mpControllers", MetaHelpers::MemberOffset<M>(&M::mpControllers));
    });
}
