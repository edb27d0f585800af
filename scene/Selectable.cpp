/*
 * Keeps the global list of pickable boxes and finds the one under a screen point. SetupAgent puts
 * a selectable and its debugging view on the agent's node, and SetAgent binds box, color and flag
 * to property keys, so that later key changes arrive through callbacks. PickAtScreenPos walks the
 * list, carries the camera ray into the space of each candidate's box and keeps the best hit. The
 * destructor must leave the keys, the triggers and the list, in that order, since the trigger step
 * still reads the list links.
 */
#include "scene/Selectable.h"

#include <climits>

#include "meta/MetaHelpers.h"
#include "render/RenderObject_Selectable.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/Trigger.h"

namespace {

// The list is made on first use, so a selectable constructed early in the program's start still
// finds it ready.
LinkedList<Selectable> &Selectables() {
    static LinkedList<Selectable> list;
    return list;
}

constexpr float kRayLength = 10000.0f;
// Hits are fractions of the ray from 0 to 1, so a real hit is below this start value.
constexpr float kNoHit = 10000000.0f;

// The faces belong to the box: with a maximum of 0.5, x = 0.5 is inside and 0.51 is not. If a
// minimum exceeds its maximum, no point is inside.
bool Contains(const BoundingBox &box, const Vector3 &p) {
    return p.x >= box.mMin.x && p.x <= box.mMax.x && p.y >= box.mMin.y && p.y <= box.mMax.y &&
           p.z >= box.mMin.z && p.z <= box.mMax.z;
}

// The fraction of the segment at which it enters the box; false when it misses. A segment whose
// end lies in the box enters it at 1.
bool HitSegment(const Vector3 &origin, const Vector3 &end, const BoundingBox &box, float &parameter) {
    if (Contains(box, end)) {
        parameter = 1.0f;
        return true;
    }
    return box.FirstFaceCrossing(origin, end, parameter);
}

} // namespace

Selectable::Selectable() {
    // Adding at the tail keeps the list in order of construction, on which the choice between
    // equal hits rests.
    Selectables().AddTail(this);
}

Selectable::~Selectable() {
    if (mpAgent)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    // No trigger may keep a selectable that is gone, however it went.
    Trigger::RemoveSelectableFromAll(this);
    // The links may go only now: RemoveSelectableFromAll reads mpNext to move a running trigger
    // update past this object.
    Selectables().Remove(this);
    mpAgent = nullptr;
}

const LinkedList<Selectable> &Selectable::GetSelectableList() {
    return Selectables();
}

void Selectable::SetupAgent(Ptr<Agent> &agent) {
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Selectable)))
        return;
    Node *node = agent->GetNode();
    if (!node)
        return;
    auto *selectable = new Selectable;
    selectable->SetAgent(agent);
    // The selection volume's debugging view, beside the selectable.
    auto *volume = new RenderObject_Selectable(agent->mpScene);
    volume->Init(agent);
    volume->SetSelectable(selectable);
    // Trigger code fetches the selectable from the node by its type and this same default name.
    node->AddObjData(selectable, String());
    node->AddObjData(volume, String());
}

void Selectable::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue("Extents Min", Vector3(-0.5f, -0.5f, -0.5f));
    set.SetKeyValue("Extents Max", Vector3(0.5f, 0.5f, 0.5f));
    set.SetKeyValue("Selection Color", Color(1.0f, 1.0f, 0.0f, 1.0f));
    set.SetKeyValue("Game Selectable", d_bool(true));
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Selectable), set);
}

void Selectable::SetAgent(Ptr<Agent> agent) {
    // The agent is kept even when it has no properties; box and flags then stay at their member
    // defaults.
    mpAgent = agent;
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    if (!props)
        return;
    props->AddCallback<Vector3>("Extents Min", this, &Selectable::SetExtentsMin);
    props->AddCallback<Vector3>("Extents Max", this, &Selectable::SetExtentsMax);
    props->AddCallback<Color>("Selection Color", this, &Selectable::SetSelectionColor);
    props->AddCallback<d_bool>("Game Selectable", this, &Selectable::SetGameSelectable);
    props->CallAllCallbacks(this);
}

Ptr<Selectable> Selectable::PickAtScreenPos(int32_t x, int32_t y, bool gameSelectableOnly) {
    Selectable *best = nullptr;
    int32_t bestPriority = INT32_MIN;
    float bestParameter = kNoHit;
    for (Selectable *selectable = Selectables().mpHead; selectable; selectable = selectable->mpNext) {
        Agent *agent = selectable->mpAgent;
        Scene *scene = agent ? agent->GetScene() : nullptr;
        Node *node = agent ? agent->GetNode() : nullptr;
        // mbPickExcluded takes a single agent out of picking without hiding it.
        if (!scene || !node || agent->IsHidden() || agent->mbPickExcluded || scene->IsHidden())
            continue;
        Camera *camera = scene->GetActiveCamera();
        if (!camera || camera->mpAgent.get() == agent || !camera->mpAgent || !camera->mpAgent->GetNode())
            continue;
        if (gameSelectableOnly && !selectable->mbGameSelectable)
            continue;
        // A scene below the best hit's is never seen through it; a scene above it wins with any
        // hit, however far.
        const int32_t priority = scene->GetRenderPriority();
        if (best && priority < bestPriority)
            continue;
        const Vector3 eye = camera->mpAgent->GetNode()->GetWorldTransform().mTrans;
        const Vector3 direction = camera->ScreenToWorldDirection(x, y);
        const Transform &place = node->GetWorldTransform();
        // The ray goes into the node's space, where the box is aligned to the axes and plain
        // comparisons are enough. For an unrotated node at (10, 0, 0), an eye at (0, 0, 0) becomes
        // (-10, 0, 0).
        const Vector3 origin = place.ApplyInverse(eye);
        // A direction has no position, so only the rotation is undone; the conjugate of a unit
        // quaternion is its inverse. The length stays the same, which keeps fractions comparable
        // between boxes: for a direction of length 1, 0.25 means 2500 units.
        const Vector3 way = direction * place.mRot.Conjugate();
        if (Contains(selectable->mBoundingBox, origin))
            continue;
        float parameter = 0.0f;
        if (!HitSegment(origin, origin + way * kRayLength, selectable->mBoundingBox, parameter))
            continue;
        // Lower priorities were passed over above, so the distance decides only between equal
        // ones. After a hit at 0.1 in a scene of priority 0, one at 0.9 in priority 5 replaces it,
        // and a later one at 0.05 in priority 0 is not even tested.
        if (!best || priority > bestPriority || parameter < bestParameter) {
            best = selectable;
            bestPriority = priority;
            bestParameter = parameter;
        }
    }
    return best;
}

MetaClassDescription *Selectable::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Selectable>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<d_bool> selected, gameSelectable;
        static MetaHelpers::MemberStorage<int32_t> order;
        static MetaHelpers::MemberStorage<BoundingBox> box;
        using S = Selectable;
        // Offsets are taken from the member pointers, so the fields may be reordered freely. A
        // field is described only if it is added here; mbHighlighted and mSelectionColor are not.
        MetaHelpers::AddMember(description, selected, "mbSelected",
                               MetaHelpers::MemberOffset<S>(&S::mbSelected));
        MetaHelpers::AddMember(description, gameSelectable, "mbGameSelectable",
                               MetaHelpers::MemberOffset<S>(&S::mbGameSelectable));
        MetaHelpers::AddMember(description, order, "mSelectionOrder",
                               MetaHelpers::MemberOffset<S>(&S::mSelectionOrder));
        MetaHelpers::AddMember(description, box, "mBoundingBox",
                               MetaHelpers::MemberOffset<S>(&S::mBoundingBox));
    });
}
