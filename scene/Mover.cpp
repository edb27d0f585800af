/*
 * Blends the root motion that playing animations give an agent and writes the result to its node.
 * Values enter through AddAnimatedValue, which sorts them into three mixers, while AddController
 * hooks the controller's completion so that its values leave when it ends. Update starts from the
 * node's present local placement, moves it by the relative velocity, then pulls it toward the
 * absolute position and rotation. The hooks carry the mover's address, so they have to be gone
 * before the mover is.
 */
#include "scene/Mover.h"

#include "meta/MetaHelpers.h"
#include "scene/Agent.h"
#include "scene/Camera.h"

namespace {

LinkedList<Mover> &MoverList() {
    static LinkedList<Mover> list;
    return list;
}

MetaClassDescription *Vector3Class() { return MetaClassDescription_Typed<Vector3>::GetMetaClassDescription(); }

} // namespace

Mover::Mover() { MoverList().AddTail(this); }

Mover::~Mover() {
    // Comes first because the controllers' hooks call into this mover and reach its mixers.
    RemoveAllControllers();
    MoverList().Remove(this);
    mpAgent = nullptr;
}

// Whether the node carries a camera is looked up here and remembered, so a Camera added to the
// node later goes unnoticed until this runs again.
void Mover::SetAgent(Ptr<Agent> agent) {
    mpAgent = agent;
    Node *node = agent ? agent->GetNode() : nullptr;
    const ObjOwner::ObjData *camera =
        node ? node->FindRecord(MetaClassDescription_Typed<Camera>::GetMetaClassDescription(), String()) : nullptr;
    mbCamera = camera && camera->mpObject;
}

void Mover::AddController(Ptr<PlaybackController> controller) {
    if (!controller)
        return;
    // One hook per controller: a second hook would stay behind when the first completion removes
    // the values, and would call into the mover after it is gone.
    LinkedList<FunctionBase> &callbacks = controller->mCompletedCallbacks.mCallbacks;
    if (!FunctionBase::Find(callbacks, FunctionBase::MakeID(&Mover::RemoveController, this)))
        callbacks.AddTail(new Method<Mover, PlaybackController>(this, &Mover::RemoveController));
    mControllers.insert(controller);
}

void Mover::AddAnimatedValue(Ptr<PlaybackController> controller, AnimationValueInterfaceBase *value) {
    if (!controller || !value)
        return;
    MetaClassDescription *valueClass = value->GetValueClassDescription();
    // Absolute positions and rotations share one name, so the value class picks the mixer. A value
    // with another name, or of a class not tested here, is dropped silently.
    if (value->mName == "absoluteNode") {
        if (valueClass == Vector3Class())
            mAbsolutePositionMixer.AddValue(controller, value, 1.0f);
        else if (valueClass == MetaClassDescription_Typed<Quaternion>::GetMetaClassDescription())
            mAbsoluteRotationMixer.AddValue(controller, value, 1.0f);
    } else if (value->mName == "relativeNode" && valueClass == Vector3Class()) {
        mRelativePositionMixer.AddValue(controller, value, 1.0f);
    }
}

void Mover::RemoveController(PlaybackController *controller) {
    if (!controller)
        return;
    mAbsolutePositionMixer.RemoveValue(controller);
    mAbsoluteRotationMixer.RemoveValue(controller);
    mRelativePositionMixer.RemoveValue(controller);
    LinkedList<FunctionBase> &callbacks = controller->mCompletedCallbacks.mCallbacks;
    FunctionBase::Unlink(callbacks, FunctionBase::Find(callbacks, FunctionBase::MakeID(&Mover::RemoveController, this)));
    // Erased last, since the set's reference may be the one that keeps the controller alive
    // through the steps above.
    mControllers.erase(Ptr<PlaybackController>(controller));
}

void Mover::RemoveAllControllers() {
    while (!mControllers.empty()) {
        PlaybackController *controller = *mControllers.begin();
        RemoveController(controller);
        // Every hook of this mover goes, so no callback outlives it.
        LinkedList<FunctionBase> &callbacks = controller->mCompletedCallbacks.mCallbacks;
        const FunctionBase::ID id = FunctionBase::MakeID(&Mover::RemoveController, this);
        while (FunctionBase *hook = FunctionBase::Find(callbacks, id))
            FunctionBase::Unlink(callbacks, hook);
    }
}

// When a gate is closed the node keeps its last placement, and the mixers keep their values for
// when the gate opens again.
void Mover::Update(float frameTime) {
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    if (!sbMoversOn || !mbEnabled || (mbCamera && !sbCameraMoversOn) || !node)
        return;
    Vector3 position = node->mLocalTransform.mTrans;
    Quaternion rotation = node->mLocalTransform.mRot;
    // NavCam::Update passes zero to bring a target's absolute placement up to date without adding
    // its velocity a second time in the frame.
    if (frameTime > 0.0f) {
        mRelativePositionMixer.ComputeValue(0.0f);
        const float c = mRelativePositionMixer.GetContribution();
        // A partial contribution slows the motion: velocity 2 at contribution 0.5 over 0.1 seconds
        // moves the node by 0.1.
        const Vector3 velocity = c > AnimationValueInterfaceBase::kFullWeight
                                     ? mRelativePositionMixer.mValue
                                     : mRelativePositionMixer.mValue * c;
        // The velocity is given in the node's own frame.
        position += (velocity * rotation) * frameTime;
    }
    mAbsolutePositionMixer.ComputeValue(0.0f);
    const float c = mAbsolutePositionMixer.GetContribution();
    // A contribution of 0 leaves the position alone, and a partial one moves it that share of the
    // way: from 4 toward 10 at 0.25 gives 5.5.
    position = c > AnimationValueInterfaceBase::kFullWeight
                   ? mAbsolutePositionMixer.mValue
                   : position + (mAbsolutePositionMixer.mValue - position) * c;
    mAbsoluteRotationMixer.ComputeValue(0.0f);
    const float w = mAbsoluteRotationMixer.GetContribution();
    if (w > AnimationValueInterfaceBase::kFullWeight) {
        rotation = mAbsoluteRotationMixer.mValue;
    } else {
        Quaternion blended;
        rotation.Slerp(mAbsoluteRotationMixer.mValue, w, blended);
        rotation = blended;
    }
    node->SetLocalPosition(position);
    node->SetLocalRotation(rotation);
}

void Mover::UpdateAll(float frameTime) {
    // The next link is read after Update returns, so an update must not destroy its own mover.
    for (Mover *mover = MoverList().mpHead; mover; mover = mover->mpNext)
        mover->Update(frameTime);
}

MetaClassDescription *Mover::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Mover>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<Mover>(&Mover::mpAgent));
    });
}
