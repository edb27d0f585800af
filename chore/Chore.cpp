/*
 * Builds, edits, plays and serialises a chore: a timeline of resources with timed blocks, plus
 * agents that list resources by their position in the resource list. Because those ids are
 * positions, code that removes a resource has to let the agents adjust their lists. Automatic
 * acting reads the dialogue lines on the timeline and adds look-at and gesture resources marked as
 * generated, so that a later run can remove them first. For playing, each enabled resource of an
 * agent gets a controller of its own under the chore's controller, and a chore used as a resource
 * is instanced inside that controller. Reading and writing handle the described members first,
 * then the resource records, then the agent records.
 */
#include "chore/Chore.h"

#include <algorithm>
#include <cmath>

#include "animation/ActingPalette.h"
#include "animation/ActingPaletteClass.h"
#include "animation/Procedural_LookAt.h"
#include "animation/StyleGuide.h"
#include "animation/StyleGuideRef.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/PlaybackController.h"
#include "core/ConsoleBase.h"
#include "core/Random.h"
#include "dialog/LanguageResource.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaObjectState.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/FileSysBase.h"
#include "resource/Method.h"
#include "resource/ResourceCaches.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

RESOURCE_CACHE(Chore, "chore");

namespace {

// The key in mEditorProps under which the map from agent name to style guide reference is kept.
constexpr const char *kStyleGuideRefsKey = "Chore Styleguide Refs";
// The name every generated look-at resource starts with.
constexpr const char *kProceduralLookAtName = "Procedural Look At";
// The fewest bytes a resource record and an agent record take in a file.
constexpr int32_t kMinResourceRecordBytes = 64;
// Read hands both sizes to the stream together with the counts it found, so that a count is tested
// before any record is built.
constexpr int32_t kMinAgentRecordBytes = 32;
// How deep chores may nest inside one another while they are instanced.
constexpr int32_t kMaxNesting = 16;

// The chores whose agent instances are being built, outermost first: a chore nested in itself,
// at any depth, would build instances for ever.
Chore *gInstancing[kMaxNesting];
// How many entries of gInstancing are in use. The stack is shared by all chores, so each push in
// CreateAgentInstance needs its pop before the call returns.
int32_t gInstancingDepth = 0;

// ---- Automatic acting's settings ----
constexpr const char *kLookAtBasePriorityKey = "Procedural Look At Base Priority";
// Added to the priority after each look made for an agent, so that a later look outranks an
// earlier one.
constexpr const char *kLookAtPriorityIncrementKey = "Procedural Look Priority Increment";
// The upper bound, counted from the start of a line, of the random wait before the first gesture
// in that line.
constexpr const char *kFirstGestureDelayKey = "Max Delay for First Speaking Gesture";
constexpr const char *kAutoActingPrefsFile = "prefs_auto_acting.prop";
// A resource counts as a line of dialogue when its name has this extension.
constexpr const char *kLineExtension = "langres";
constexpr const char *kLookedAtJoint = "head";
// Every generated block fades in and out over this.
constexpr float kAutoActFade = 0.25f;
// Two looks at one agent closer than this merge; a look at another agent closer than this overlaps.
constexpr float kMaxMergeGap = 0.75f;
// Compared with the time from the end of one look to the start of the next, which is negative when
// the two overlap.
constexpr float kMaxCrossFadeGap = 1.5f;
// How long a chore runs past its last line: the latest a listener's look may end.
constexpr float kTimeAfterLastLine = 0.6f;
// Added to the start of a line. The speaker's range ends where the listeners' begins, so a
// listener does not turn before the speaker does.
const TRange<float> kSpeakerLookStart(0.0f, 0.15f);
const TRange<float> kListenerLookStart(0.15f, 0.5f);
// Added to the end of a line for speaker and listeners alike, unless it is the last line, which
// has the two ranges below.
const TRange<float> kLookEndAfterLine(0.4f, 0.8f);
const TRange<float> kSpeakerLookEndAfterLastLine(0.0f, 0.2f);
// Its upper end is the same constant by which the chore is lengthened past the last line, so a
// listener's last look still ends within the chore.
const TRange<float> kListenerLookEndAfterLastLine(0.2f, kTimeAfterLastLine);

// An empty filter lets every name through; otherwise the whole name must match, without regard to
// case.
bool MatchesFilter(const String &filter, const String &name) {
    return filter.empty() || String::IsEqualNoCase(filter, name);
}

// A value of the preference set, or the fallback when the set or the key is missing.
template <class T> T PreferenceValue(const char *key, T fallback) {
    Handle<PropertySet> prefs{String("prefs.prop")};
    PropertySet *set = prefs.GetObject();
    T value = fallback;
    // The value is returned only when the key look-up succeeds, so callers can use the result
    // without checking that preferences exist.
    if (!set || !set->GetKeyValue(key, value, true))
        return fallback;
    return value;
}

MetaClassDescription *ResourceClass() {
    return MetaClassDescription_Typed<ChoreResource>::GetMetaClassDescription();
}

MetaClassDescription *AgentDescription() {
    return MetaClassDescription_Typed<ChoreAgent>::GetMetaClassDescription();
}

// Searches just the part of the stack in use; entries above gInstancingDepth are left over from
// finished calls and must not count.
bool IsInstancing(const Chore *chore) {
    for (int32_t i = 0; i < gInstancingDepth; ++i)
        if (gInstancing[i] == chore)
            return true;
    return false;
}

using ChildMethod = Method<PlaybackController, PlaybackController, Ptr<PlaybackController>>;

} // namespace

// The chore owns the objects behind both lists. They are made with new when added or read, and
// deleted here or by RemoveResource and RemoveAgent, so no other owner may delete them.
Chore::~Chore() {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        delete mResourceList.mpStorage[i].get();
    for (int32_t i = 0; i < mAgentList.mSize; ++i)
        delete mAgentList.mpStorage[i].get();
}

// ---- Look-ups ----

int32_t Chore::FindResource(const String &name) const {
    // Case is ignored and the first match wins. Names need not be unique, so a second resource of
    // the same name is not reachable this way.
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        if (String::IsEqualNoCase(mResourceList.mpStorage[i]->mResName, name))
            return i;
    return -1;
}

// An id is the resource's current position, so it holds only until a resource before it is
// removed. Compares pointers, not names, and gives -1 for a resource of another chore.
int32_t Chore::GetResourceId(const ChoreResource *resource) const {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        if (mResourceList.mpStorage[i].get() == resource)
            return i;
    return -1;
}

// Agents are unique by this comparison as far as AddAgent is concerned, since it looks here before
// it makes a new one.
int32_t Chore::FindAgent(const String &name) const {
    for (int32_t i = 0; i < mAgentList.mSize; ++i)
        if (String::IsEqualNoCase(mAgentList.mpStorage[i]->mAgentName, name))
            return i;
    return -1;
}

// Appends to the array and does not empty it first.
void Chore::GetAgentNames(DCArray<String> &names) const {
    for (int32_t i = 0; i < mAgentList.mSize; ++i)
        names.Push_Back(mAgentList.mpStorage[i]->mAgentName);
}

// Looks up the map and creates an empty one when the key is missing, so even a mere query can
// change mEditorProps. The result points at the value held by the property set and should not be
// kept across a change to that set.
Map<String, StyleGuideRef> *Chore::GetStyleGuideRefs() {
    MetaClassDescription *mapClass = MetaClassDescription_Typed<Map<String, StyleGuideRef>>::GetMetaClassDescription();
    PropertySet::KeyInfo *key = mEditorProps.GetKeyInfo(kStyleGuideRefsKey, false, true);
    if (!key) {
        mEditorProps.CreateKey(kStyleGuideRefsKey, mapClass);
        key = mEditorProps.GetKeyInfo(kStyleGuideRefsKey, false, false);
    }
    // The data is cast without conversion below, so a key of another class has to be turned away
    // here.
    if (!key || key->GetValue().GetClassDescription() != mapClass)
        return nullptr;
    return static_cast<Map<String, StyleGuideRef> *>(key->GetValue().GetData());
}

// Not const because GetStyleGuideRefs may create the key. An empty map counts as having no
// references.
bool Chore::HasStyleGuideRefs() {
    Map<String, StyleGuideRef> *refs = GetStyleGuideRefs();
    return refs && !refs->empty();
}

// The agents are appended in the order of the map, not in the order of mAgentList.
// GenerateLookAtRecords uses positions in this result, which are therefore not agent indices of
// the chore.
void Chore::GetStyleGuideRefAgents(DCArray<Ptr<ChoreAgent>> &agents) {
    Map<String, StyleGuideRef> *refs = GetStyleGuideRefs();
    if (!refs)
        return;
    // A reference for an agent the chore does not have adds nothing.
    for (const auto &entry : *refs) {
        const int32_t index = FindAgent(entry.first);
        if (index >= 0)
            agents.Push_Back(GetAgent(index));
    }
}

// Gathers the blocks of enabled resources, agent by agent, and sorts them by start time. An empty
// agent name or extension matches everything. The records point straight into the block arrays, so
// they must not be used after blocks are added to or removed from those resources.
void Chore::GetBlockRecords(std::vector<BlockRecord> &records, const String &agentName, const String &extension) {
    DCArray<String> names;
    GetAgentNames(names);
    for (int32_t n = 0; n < names.mSize; ++n) {
        const int32_t index = FindAgent(names.mpStorage[n]);
        if (index < 0)
            continue;
        ChoreAgent *agent = GetAgent(index);
        if (!agentName.empty() && !String::IsEqualNoCase(agentName, agent->mAgentName))
            continue;
        for (int32_t i = 0; i < agent->mResources.mSize; ++i) {
            const int32_t id = agent->mResources.mpStorage[i];
            // Ids are plain numbers in the agent's list, so one out of range is passed over
            // instead of being used as an index.
            if (id < 0 || id >= mResourceList.mSize)
                continue;
            ChoreResource *resource = GetResource(id);
            if (!resource->mbEnabled ||
                (!extension.empty() && !String::IsEqualNoCase(extension, String::GetExtension(resource->mResName))))
                continue;
            for (int32_t b = 0; b < resource->mBlocks.mSize; ++b)
                records.push_back(BlockRecord{agent->mAgentName, resource, &resource->mBlocks.mpStorage[b]});
        }
    }
    // The sort is stable: blocks that start at the same moment stay in agent order, and within an
    // agent in the order of its resource list.
    std::stable_sort(records.begin(), records.end(), [](const BlockRecord &a, const BlockRecord &b) {
        return a.mpBlock->mStartTime < b.mpBlock->mStartTime;
    });
}

// ---- Editing ----

int32_t Chore::AddResource(const String &name) {
    // No search for an equal name is made, so two resources may share one. The new resource
    // belongs to no agent yet; until its id is given to one, RemoveOrphanedResources would delete
    // it.
    auto *resource = new ChoreResource();
    mResourceList.Push_Back(resource);
    resource->SetChore(this);
    resource->SetResourceName(name);
    mNumResources = mResourceList.mSize;
    const int32_t id = mResourceList.mSize - 1;
    if (ConsoleBase *console = ConsoleFor())
        *console << "New Resource " << name << ", id = " << id << "\n";
    return id;
}

// Every id above the removed one drops by one: with resource 2 gone, the old 3 becomes 2. Each
// agent is therefore told the removed id before the resource is deleted. Ids held by a caller are
// not corrected. An id out of range does nothing.
void Chore::RemoveResource(int32_t id) {
    if (id < 0 || id >= mResourceList.mSize)
        return;
    ChoreResource *resource = mResourceList.mpStorage[id];
    mResourceList.RemoveElement(id);
    for (int32_t i = 0; i < mAgentList.mSize; ++i)
        mAgentList.mpStorage[i]->RenumberResources(id);
    delete resource;
    mNumResources = mResourceList.mSize;
}

// Deletes each resource that no agent lists. After a removal the next resource has moved into the
// same position, so id advances only when a resource is kept.
void Chore::RemoveOrphanedResources() {
    for (int32_t id = 0; id < mResourceList.mSize;) {
        bool listed = false;
        for (int32_t i = 0; i < mAgentList.mSize && !listed; ++i)
            listed = mAgentList.mpStorage[i]->HasResource(id);
        if (listed)
            ++id;
        else
            RemoveResource(id);
    }
}

// Walks as RemoveOrphanedResources does, but judges by the blocks: a resource without any goes
// even if agents list it.
void Chore::RemoveResourcesWithoutBlocks() {
    for (int32_t id = 0; id < mResourceList.mSize;) {
        if (mResourceList.mpStorage[id]->mBlocks.mSize > 0)
            ++id;
        else
            RemoveResource(id);
    }
}

// Returns the index of an agent that already has this name, ignoring case, so calling it twice is
// harmless. The set passed as second argument is not used.
int32_t Chore::AddAgent(const String &name, const Set<String> &) {
    const int32_t found = FindAgent(name);
    if (found >= 0)
        return found;
    auto *agent = new ChoreAgent();
    mAgentList.Push_Back(agent);
    agent->SetChore(this);
    agent->SetAgentName(name);
    mNumAgents = mAgentList.mSize;
    return mAgentList.mSize - 1;
}

// Also deletes the resources that were left to this agent alone; those shared with another agent
// stay. An index out of range does nothing.
void Chore::RemoveAgent(int32_t index) {
    if (index < 0 || index >= mAgentList.mSize)
        return;
    ChoreAgent *agent = mAgentList.mpStorage[index];
    // The agent must leave the list before the orphan pass, or its own resources would still count
    // as listed.
    mAgentList.RemoveElement(index);
    mNumAgents = mAgentList.mSize;
    // Goes over the whole chore, so a resource that was already listed by nobody is deleted as
    // well.
    RemoveOrphanedResources();
    delete agent;
}

// Resources go first, so the orphan pass inside each RemoveAgent finds nothing left to check. The
// name, the length and the other described members keep their values.
void Chore::Clear() {
    while (mResourceList.mSize > 0)
        RemoveResource(0);
    while (mAgentList.mSize > 0)
        RemoveAgent(0);
}

// A positive length is taken as it is. Zero or a negative one means "work it out": the latest end
// among the last blocks of the resources. With resources ending at 4.0 and 6.5 the chore becomes
// 6.5 long; with no blocks at all, 0.
void Chore::SetLength(float length) {
    if (length > 0.0f) {
        mLength = length;
        return;
    }
    float end = 0.0f;
    bool any = false;
    for (int32_t i = 0; i < mResourceList.mSize; ++i) {
        const DCArray<ChoreResource::Block> &blocks = mResourceList.mpStorage[i]->mBlocks;
        if (blocks.mSize == 0)
            continue;
        // Only the last block in the array is looked at, so the result depends on blocks being
        // kept in time order.
        const float last = blocks.mpStorage[blocks.mSize - 1].mEndTime;
        // The first end found replaces the starting zero instead of being compared with it, so it
        // is kept even if it is negative.
        end = any ? std::max(end, last) : last;
        any = true;
    }
    mLength = end;
}

// The length is shifted instead of worked out again, so that time kept free after the last block
// stays there.
void Chore::InsertTime(float seconds) {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        mResourceList.mpStorage[i]->InsertTime(seconds);
    mLength += seconds;
}

// Makes an embedded look-at object with one block, lists it with the agent and returns the
// resource. Gives null, and leaves the chore as it was, for a missing agent or a length that is
// not positive; the negated test also turns away a length that is not a number.
ChoreResource *Chore::AddLookAtResource(ChoreAgent *agent, float start, float length, const String &targetAgent,
                                        const String &targetNode, float fade) {
    if (!agent || !(length > 0.0f))
        return nullptr;
    // Resources are found by name: each look gets a name of its own.
    const String base = String(kProceduralLookAtName) + " " + agent->GetAgentName() + " ";
    String name;
    // The empty name forces a first pass. If the names ending in 1 and 2 are taken, the third pass
    // finds 3 free; a number freed by a removal is used again.
    for (int32_t n = 1; name.empty() || FindResource(name) >= 0; ++n)
        name = base + String(static_cast<int>(n));
    Ptr<Procedural_LookAt> lookAt = Procedural_LookAt::Create();
    lookAt->mLength = length;
    auto *resource = new ChoreResource();
    mResourceList.Push_Back(resource);
    mNumResources = mResourceList.mSize;
    resource->SetChore(this);
    resource->SetEmbeddedObject(lookAt, name);
    // The target is stored in the resource's own properties, which keeps it apart from every other
    // look.
    resource->mResourceProperties.SetKeyValue(Procedural_LookAt::kTargetAgentKey, targetAgent);
    resource->mResourceProperties.SetKeyValue(Procedural_LookAt::kTargetNodeKey, targetNode);
    resource->mResLength = length;
    resource->AddBlock(start, fade);
    // The id is the last position, which is right only while nothing is added to or removed from
    // the list after the push above.
    agent->AddResource(mResourceList.mSize - 1);
    return resource;
}

void Chore::AddPaletteGestures(ChoreAgent *agent, ActingPalette &palette, const DCArray<TRange<float>> &ranges,
                               const TRange<float> &firstDelay) {
    if (!agent || !palette.IsValid())
        return;
    // Cleared once for the call and not for each range, so the marks carry over and the next range
    // goes on with gestures not used yet.
    palette.ClearUsed();
    const int32_t count = palette.mAnimsOrChores.mSize;
    for (int32_t r = 0; r < ranges.mSize; ++r) {
        const TRange<float> &range = ranges.mpStorage[r];
        float t = range.min + firstDelay.GetRandom();
        for (;;) {
            // Another pick while the gesture picked loads nothing; a gesture that loads nothing
            // counts as used, so that every gesture is tried once. The palette's gestures are left
            // as they are.
            int32_t index = palette.PickRandomIndex();
            // The number of tries is capped by the number of gestures, so the search ends even if
            // the same index keeps coming up.
            for (int32_t tries = 0; index >= 0 && tries < count; ++tries) {
                const AnimOrChore &entry = palette.mAnimsOrChores.mpStorage[index];
                if (entry.mhAnim.GetHandleObjectPointer() || entry.mhChore.GetHandleObjectPointer())
                    break;
                if (index < palette.mUsed.mSize)
                    palette.mUsed.mpStorage[index] = d_bool(true);
                index = palette.PickRandomIndex();
            }
            if (index < 0)
                break;
            const AnimOrChore &entry = palette.mAnimsOrChores.mpStorage[index];
            // The search may also stop because its tries ran out, with an entry in hand that does
            // not load, so it is tested once more.
            if (!entry.mhAnim.GetHandleObjectPointer() && !entry.mhChore.GetHandleObjectPointer())
                break;
            const float length = entry.GetLength();
            // The first gesture that does not fit ends the range; no shorter one is tried. It is
            // not marked as used at this point, so a later range can still pick it.
            if (!(t + length < range.max))
                break;
            palette.SetUsed(index);
            const String name = entry.GetName();

            // A block is added to an existing resource only if that resource was generated and
            // this agent lists it. Resources placed by hand are left untouched, and a gesture is
            // not shared with another agent, whose blocks would otherwise play on both.
            int32_t id = FindResource(name);
            const bool reused = id >= 0 && GetResource(id)->mAAStatus == ChoreResource::eAAStatus_Generated &&
                                agent->HasResource(id);
            if (!reused)
                id = AddResource(name);
            ChoreResource *resource = GetResource(id);
            const int32_t block = resource->AddBlock(t, ChoreResource::kDefaultFade);
            // The length can be set only through the selection, so the new block is selected
            // first.
            resource->SelectBlock(block);
            resource->SetSelectedBlocksLength(length);
            // A reused resource keeps the priority it got from the palette that first created it.
            if (!reused) {
                resource->mAAStatus = ChoreResource::eAAStatus_Generated;
                resource->SetPriority(palette.mPriority);
                agent->AddResource(id);
            }
            // A refused block or a step that does not advance would repeat for ever.
            const float step = length + palette.mTimeBetweenActions.min +
                               static_cast<float>(Random::Unit()) *
                                   (palette.mTimeBetweenActions.max - palette.mTimeBetweenActions.min);
            // With a length of 2.0, pauses of 1.0 to 3.0 and a random value of 0.25, the step is
            // 2.0 + 1.0 + 0.25 * 2.0 = 3.5.
            if (block < 0 || !(step > 0.0f))
                break;
            t += step;
        }
    }
}

// The same offset goes to every resource. Neither this method nor the trim and scale methods below
// limit it or update mLength; the matching Clamp method gives an offset to pass in, and SetLength
// can work out the length afterwards.
void Chore::MoveSelectedBlocks(float offset) {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        mResourceList.mpStorage[i]->MoveSelectedBlocks(offset);
}

void Chore::TrimSelectedBlocksStart(float offset) {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        mResourceList.mpStorage[i]->TrimSelectedBlocksStart(offset);
}

void Chore::TrimSelectedBlocksEnd(float offset) {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        mResourceList.mpStorage[i]->TrimSelectedBlocksEnd(offset);
}

void Chore::ScaleSelectedBlocksStart(float offset) {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        mResourceList.mpStorage[i]->ScaleSelectedBlocksStart(offset);
}

void Chore::ScaleSelectedBlocksEnd(float offset) {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        mResourceList.mpStorage[i]->ScaleSelectedBlocksEnd(offset);
}

// Each resource gets the offset as already limited by those before it, so the result suits all of
// them as long as each one only narrows it. A chore without resources returns the offset
// unchanged. The other Clamp methods work the same way.
float Chore::ClampMoveSelectedBlocks(float offset) const {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        offset = mResourceList.mpStorage[i]->ClampMoveSelectedBlocks(offset);
    return offset;
}

float Chore::ClampTrimSelectedBlocksStart(float offset) const {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        offset = mResourceList.mpStorage[i]->ClampTrimSelectedBlocksStart(offset);
    return offset;
}

float Chore::ClampTrimSelectedBlocksEnd(float offset) const {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        offset = mResourceList.mpStorage[i]->ClampTrimSelectedBlocksEnd(offset);
    return offset;
}

float Chore::ClampScaleSelectedBlocksStart(float offset) const {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        offset = mResourceList.mpStorage[i]->ClampScaleSelectedBlocksStart(offset);
    return offset;
}

float Chore::ClampScaleSelectedBlocksEnd(float offset) const {
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        offset = mResourceList.mpStorage[i]->ClampScaleSelectedBlocksEnd(offset);
    return offset;
}

// ---- Automatic acting ----

void Chore::AutoAct(const String &agentName) {
    // Earlier results are removed first, so repeated runs do not pile up. Gestures come after the
    // look-ats because their ranges use mLength, which the look-at step may change. The last call
    // fits the length to the blocks that now exist.
    RemoveAutoActResources(agentName);
    GenerateLookAtRecords(agentName);
    AutoActGestures(agentName);
    SetLength(-1.0f);
}

// Only resources marked as generated are considered. With an agent name, one is removed if that
// agent lists it and no other does, so acting shared with another agent survives; with an empty
// name all of them go.
void Chore::RemoveAutoActResources(const String &agentName) {
    for (int32_t id = 0; id < mResourceList.mSize;) {
        bool remove = GetResource(id)->mAAStatus == ChoreResource::eAAStatus_Generated;
        if (remove && !agentName.empty()) {
            bool listedByThatAgent = false;
            bool listedByOthers = false;
            for (int32_t i = 0; i < mAgentList.mSize; ++i) {
                ChoreAgent *agent = mAgentList.mpStorage[i];
                if (!agent->HasResource(id))
                    continue;
                if (String::IsEqualNoCase(agentName, agent->GetAgentName()))
                    listedByThatAgent = true;
                else
                    listedByOthers = true;
            }
            // A generated resource that no agent lists stays too, since it cannot be tied to the
            // named agent.
            remove = listedByThatAgent && !listedByOthers;
        }
        if (remove)
            RemoveResource(id);
        else
            ++id;
    }
}

// For every line, each agent with a style guide reference gets one look: the speaker at the last
// other speaker, the rest at the speaker. The filter limits whose looks are kept, not whose lines
// are considered.
void Chore::GenerateLookAtRecords(const String &agentName) {
    DCArray<Ptr<ChoreAgent>> agents;
    GetStyleGuideRefAgents(agents);
    const int32_t count = agents.mSize;
    // A look needs a second agent as its target, and the random choice of a partner below counts
    // on at least two.
    if (count < 2)
        return;
    std::vector<BlockRecord> lines;
    GetBlockRecords(lines, String(), String(kLineExtension));
    if (!lines.empty()) {
        // The lines are sorted by start, so this is the end of the line that starts last. If it
        // ends at 10.0 in a chore of 10.2, the chore is lengthened to 10.6 to make room for the
        // closing looks.
        const float lastEnd = lines.back().mpBlock->mEndTime;
        if (mLength - lastEnd < kTimeAfterLastLine)
            SetLength(lastEnd + kTimeAfterLastLine);
    }
    Map<String, DCArray<LookAtRecord>> records;
    for (size_t o = 0; o < lines.size(); ++o) {
        const String &speaker = lines[o].mAgentName;
        const float lineStart = lines[o].mpBlock->mStartTime;
        const float lineEnd = lines[o].mpBlock->mEndTime;
        const bool lastLine = o + 1 == lines.size();
        for (int32_t j = 0; j < count; ++j) {
            ChoreAgent *agent = agents.mpStorage[j];
            const String &name = agent->GetAgentName();
            String previousSpeaker;
            // Walks back from the line before this one to the nearest line of somebody else.
            // Testing before the decrement ends the loop at zero without wrapping the unsigned
            // index, and for the first line the loop does not run.
            for (size_t k = o; k-- > 0;)
                if (!(lines[k].mAgentName == name)) {
                    previousSpeaker = lines[k].mAgentName;
                    break;
                }
            const bool speaking = name == speaker;
            String target;
            float startOffset = 0.0f;
            if (speaking) {
                // The one spoken to last; for a first line, some other agent.
                target = previousSpeaker;
                // Happens when nobody else has spoken yet.
                if (target.empty()) {
                    // Picks among the count - 1 other agents: k runs from 0 to count - 2, and
                    // values from j upwards move up by one to skip the speaker. With three agents
                    // and j = 1, k = 0 gives agent 0 and k = 1 gives agent 2.
                    const int32_t k = static_cast<int32_t>(std::floor((count - 2) * Random::Unit() + 0.5));
                    target = agents.mpStorage[k >= j ? k + 1 : k]->GetAgentName();
                }
                startOffset = kSpeakerLookStart.GetRandom();
            } else {
                target = speaker;
                startOffset = kListenerLookStart.GetRandom();
            }
            // Keeps a look from starting after the end of the chore when the line itself begins
            // close to it.
            const float start = std::min(lineStart + startOffset, mLength);
            const float endOffset = !lastLine ? kLookEndAfterLine.GetRandom()
                                    : speaking ? kSpeakerLookEndAfterLastLine.GetRandom()
                                               : kListenerLookEndAfterLastLine.GetRandom();
            // Tested after the random draws, so in this loop the same numbers are drawn whichever
            // agent the filter names.
            if (!MatchesFilter(agentName, name))
                continue;
            // Records are added line by line, which leaves each agent's looks in order of their
            // lines. AddLookAtResources needs that order, as it compares only neighbours.
            LookAtRecord &record = records[name].Push_Back();
            record.mpAgent = agent;
            record.mLookAtAgentName = target;
            record.mStartTime = start;
            record.mEndTime = lineEnd + endOffset;
        }
    }
    AddLookAtResources(records);
    // The room added after the last line was provisional; from here on the length follows the
    // blocks that were really created.
    SetLength(-1.0f);
}

// Turns each agent's looks into resources, joining neighbours at the same target and stretching a
// look that is soon followed by one at another target.
void Chore::AddLookAtResources(Map<String, DCArray<LookAtRecord>> &records) {
    const int32_t base = PreferenceValue<int32_t>(kLookAtBasePriorityKey, 10);
    const int32_t increment = PreferenceValue<int32_t>(kLookAtPriorityIncrementKey, 5);
    Map<String, StyleGuideRef> *refs = GetStyleGuideRefs();
    for (auto &[name, looks] : records) {
        if (looks.mSize == 0 || !refs)
            continue;
        // An agent whose guide does not load, or does not ask for look-ats, gets none.
        const StyleGuide *guide = (*refs)[name].mhStyleGuide.GetObject();
        if (!guide || !guide->mbGeneratesLookAts)
            continue;
        // Starts again at the base for each agent. With the fallbacks of 10 and 5, an agent's
        // looks get 10, 15, 20 and so on.
        int32_t priority = base;
        // Later looks win where two overlap.
        auto emit = [&](const LookAtRecord &look, float length) {
            if (ChoreResource *resource = AddLookAtResource(look.mpAgent, look.mStartTime, length,
                                                            look.mLookAtAgentName, String(kLookedAtJoint), kAutoActFade)) {
                resource->mAAStatus = ChoreResource::eAAStatus_Generated;
                resource->SetPriority(priority);
            }
            priority += increment;
        };
        // A copy, because merging moves its end while the record in the list stays as it was.
        LookAtRecord current = looks.mpStorage[0];
        for (int32_t i = 1; i < looks.mSize; ++i) {
            const LookAtRecord &next = looks.mpStorage[i];
            const bool sameTarget = next.mLookAtAgentName == current.mLookAtAgentName;
            // Two looks at one target, 0.0 to 2.0 and 2.5 to 4.0, have a gap of 0.5 and become one
            // from 0.0 to 4.0. If a look from 1.0 to 3.0 is followed at 4.0 by one at another
            // target, it gets a length of 0.5 + 3.0 = 3.5. It thus ends at 4.5, two fades after
            // the next one began.
            const float gap = next.mStartTime - current.mEndTime;
            if (sameTarget && gap < kMaxMergeGap) {
                current.mEndTime = next.mEndTime;
                continue;
            }
            // A look at another agent soon after lasts until the next one has faded in.
            const float length = !sameTarget && gap < kMaxCrossFadeGap
                                     ? 2.0f * kAutoActFade + (next.mStartTime - current.mStartTime)
                                     : current.mEndTime - current.mStartTime;
            emit(current, length);
            current = next;
        }
        // The last look has no successor to wait for, so it keeps its own length. The loop leaves
        // it pending, and without this call it would be lost.
        emit(current, current.mEndTime - current.mStartTime);
    }
}

// Gives each agent that has a style guide reference and passes the filter its gestures: first
// those set off by keywords in its lines, then those of the palette class chosen for it.
void Chore::AutoActGestures(const String &agentName) {
    const float firstDelayMax = PreferenceValue<float>(kFirstGestureDelayKey, 1.0f);
    DCArray<Ptr<ChoreAgent>> agents;
    GetStyleGuideRefAgents(agents);
    Map<String, StyleGuideRef> *refs = GetStyleGuideRefs();
    for (int32_t a = 0; a < agents.mSize && refs; ++a) {
        ChoreAgent *agent = agents.mpStorage[a];
        const String name = agent->GetAgentName();
        if (!MatchesFilter(agentName, name))
            continue;
        StyleGuideRef &ref = (*refs)[name];
        std::vector<BlockRecord> lines;
        // Only this agent's lines are fetched, so "listening" below means any time the agent
        // itself is silent, whether or not somebody else speaks.
        GetBlockRecords(lines, name, String(kLineExtension));
        std::vector<const ChoreResource::Block *> handled;
        // Has to come before the palettes, because it fills the list of lines that the talking
        // case then leaves out. It also runs for an agent whose reference has no palette class.
        AddKeywordGestures(agent, ref, lines, handled, firstDelayMax);
        ActingPaletteClass *paletteClass = ref.GetPaletteClass();
        if (!paletteClass) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "AutoActGestures" << " error: style guide reference provided for agent " << "\"" << name
                         << "\"" << " with no palette class" << "\n";
            continue;
        }
        for (int32_t p = 0; p < paletteClass->mPalettes.mSize; ++p) {
            ActingPalette &palette = paletteClass->mPalettes.mpStorage[p];
            // Used as the upper bound of the first wait where a palette is not tied to lines, so
            // its first gesture starts at a random moment within that span.
            const float spread = palette.mTimeBetweenActions.max - palette.mTimeBetweenActions.min;
            DCArray<TRange<float>> ranges;
            TRange<float> firstDelay;
            switch (palette.mActiveDuring.mVal) {
            case ActingPalette::EnumActiveDuring::eAlways:
                ranges.Push_Back(TRange<float>(0.0f, mLength));
                firstDelay = TRange<float>(0.0f, spread);
                break;
            case ActingPalette::EnumActiveDuring::eTalking:
                // A line that already got keyword gestures is skipped, so that the two sets do not
                // play over each other.
                for (const BlockRecord &line : lines)
                    if (std::find(handled.begin(), handled.end(), line.mpBlock) == handled.end())
                        ranges.Push_Back(TRange<float>(line.mpBlock->mStartTime, line.mpBlock->mEndTime));
                firstDelay = TRange<float>(0.0f, firstDelayMax);
                break;
            case ActingPalette::EnumActiveDuring::eListening: {
                // The ranges are the gaps around the agent's lines. In a chore of 10.0 with lines
                // at 2.0 to 4.0 and 6.0 to 7.0 they are 0.0 to 2.0, 4.0 to 6.0 and 7.0 to 10.0.
                float previousEnd = 0.0f;
                for (const BlockRecord &line : lines) {
                    // Lines that touch or overlap leave no gap, so no empty or reversed range is
                    // added.
                    if (line.mpBlock->mStartTime - previousEnd > 0.0f)
                        ranges.Push_Back(TRange<float>(previousEnd, line.mpBlock->mStartTime));
                    previousEnd = line.mpBlock->mEndTime;
                }
                if (mLength - previousEnd > 0.0f)
                    ranges.Push_Back(TRange<float>(previousEnd, mLength));
                firstDelay = TRange<float>(0.0f, spread);
                break;
            }
            // Any other setting leaves the ranges empty, and the palette adds nothing.
            default:
                break;
            }
            if (ranges.mSize > 0)
                AddPaletteGestures(agent, palette, ranges, firstDelay);
        }
    }
}

// Looks for the keywords of the guide's palette classes in the text of each line. The time of a
// matching line becomes a range for that class's gestures, and its block is added to handled for
// the caller.
void Chore::AddKeywordGestures(ChoreAgent *agent, StyleGuideRef &ref, const std::vector<BlockRecord> &lines,
                               std::vector<const ChoreResource::Block *> &handled, float firstDelayMax) {
    StyleGuide *guide = ref.mhStyleGuide.GetObject();
    if (!guide)
        return;
    const TRange<float> firstDelay(0.0f, firstDelayMax);
    for (int32_t c = 0; c < guide->mPaletteClasses.mSize; ++c) {
        ActingPaletteClass &paletteClass = guide->mPaletteClasses.mpStorage[c];
        // The agent's own class is left out here because AutoActGestures goes through its palettes
        // itself.
        if (c == ref.mPaletteClassIndex || paletteClass.mKeywords.mSize == 0 || !paletteClass.IsValid())
            continue;
        DCArray<TRange<float>> ranges;
        for (const BlockRecord &line : lines) {
            // The line's text is loaded under the name of the chore resource. A line whose text
            // cannot be loaded matches no keyword and stays available to the ordinary talking
            // gestures.
            Handle<LanguageResource> text{line.mpResource->mResName};
            const LanguageResource *resource = text.GetObject();
            if (!resource)
                continue;
            const String said = resource->GetText();
            for (int32_t k = 0; k < paletteClass.mKeywords.mSize; ++k)
                if (String::ContainsNoCase(said, paletteClass.mKeywords.mpStorage[k])) {
                    // The range spans the whole line, not the moment at which the keyword is
                    // spoken.
                    ranges.Push_Back(TRange<float>(line.mpBlock->mStartTime, line.mpBlock->mEndTime));
                    handled.push_back(line.mpBlock);
                }
        }
        // Each palette of the class is used whatever its active-during setting says, since the
        // keyword has already decided when it plays.
        for (int32_t p = 0; p < paletteClass.mPalettes.mSize; ++p)
            AddPaletteGestures(agent, paletteClass.mPalettes.mpStorage[p], ranges, firstDelay);
    }
}

// Writes a preference file with starting values for automatic acting. Does nothing without a file
// system, and writes nothing if the file cannot be opened.
void CreateAutoActingPreferences() {
    if (!gpFileSys)
        return;
    const String name(kAutoActingPrefsFile);
    gpFileSys->SetFileAccess(name, 1);
    MetaStream stream;
    if (stream.Open(gpFileSys->GetHomeDirectory() + "Properties\\Preferences\\" + name, MetaStream::eMode_Write)) {
        PropertySet set;
        // The values written here are not the fallbacks in the code: a missing key gives 10 and 5
        // for the two look-at priorities.
        set.SetKeyValue(kLookAtBasePriorityKey, int32_t(50));
        set.SetKeyValue(kLookAtPriorityIncrementKey, int32_t(10));
        set.SetKeyValue(kFirstGestureDelayKey, 1.0f);
        PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        stream.Close();
    }
    // Outside the test on purpose of order: it runs after the stream is closed, and also when
    // opening failed, so the access set above does not stay in force.
    gpFileSys->SetFileAccess(name, 2);
}

// ---- Playing ----

ChoreInst *Chore::CreateInstance(int32_t priority, const Map<String, String> *remap, PlaybackController *controller) {
    // Without a controller there is nothing to attach the instance to, so the caller gets null.
    // Otherwise the controller takes on the chore's priority, length and name, and the instance is
    // stored with it as object data.
    if (!controller)
        return nullptr;
    controller->SetPriority(priority);
    auto *instance = controller->AddObjData(new ChoreInst(), String());
    controller->SetLength(mLength);
    controller->mName = mName;
    instance->SetChore(this);
    Ptr<PlaybackController> held = controller;
    instance->SetController(held);
    // Comes last, when the instance already knows its chore and its controller.
    instance->CreateAgentInstances(remap);
    return instance;
}

// Builds what one agent plays in this chore: a child controller for each enabled resource, with
// its control values and its object added to the instance. The result is not null even when a
// precondition fails; it then has a length and an agent but plays no resources.
ChoreAgentInst *Chore::CreateAgentInstance(ChoreAgent *choreAgent, Agent *agent,
                                           Ptr<PlaybackController> &choreController) {
    auto *instance = new ChoreAgentInst();
    instance->mLength = mLength;
    instance->SetAgent(choreAgent, agent);
    if (!choreAgent || !choreController || gInstancingDepth >= kMaxNesting)
        return instance;
    // From here to the matching decrement this chore counts as being instanced, which is how a
    // nested copy of it is recognised. The loop skips with continue and must not return, or the
    // chore would stay on the stack and be refused later.
    gInstancing[gInstancingDepth++] = this;
    MetaClassDescription *animationClass = MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
    for (int32_t i = 0; i < choreAgent->mResources.mSize; ++i) {
        const int32_t id = choreAgent->mResources.mpStorage[i];
        if (id < 0 || id >= mResourceList.mSize)
            continue;
        ChoreResource *resource = GetResource(id);
        if (!resource->mbEnabled)
            continue;
        // One controller per resource lets each have its own length, priority and flags while it
        // follows the chore's controller as its parent.
        Ptr<PlaybackController> controller = new PlaybackController();
        controller->mFlags.mFlags |= PlaybackController::kDrivenFromOutside;
        controller->SetParent(choreController);
        controller->SetLength(resource->mResLength);
        controller->mName = mName + ":" + resource->mResName;
        controller->SetPriority(resource->mPriority);
        if (resource->mbNoPose)
            controller->mFlags.mFlags |= PlaybackController::kNoPose;
        else
            controller->mFlags.mFlags &= ~PlaybackController::kNoPose;
        // A resource without a "time" curve takes its time from the parent controller. The
        // contribution below is decided separately, so a resource may have one curve and not the
        // other.
        if (!instance->AddControl(ChoreControl::eTime, controller, resource->mControlAnimation.FindValue("time")))
            controller->mFlags.mFlags |= PlaybackController::kTimeFromParent;
        if (!instance->AddControl(ChoreControl::eContribution, controller,
                                  resource->mControlAnimation.FindValue("contribution")))
            controller->mFlags.mFlags |= PlaybackController::kContributionFromParent;

        // The two pointers tell the operations called below which resource and controller they are
        // adding for. They are set only for these calls and cleared afterwards, so they must not
        // be relied on outside them.
        instance->mpResource = resource;
        instance->mpResourceController = controller;
        MetaClassDescription *objectClass = nullptr;
        // An agent resource has no object to load, so its null is expected and brings no warning;
        // for others a null is reported and the loop goes on.
        void *object = resource->mbIsAgentResource ? nullptr : resource->GetObject(&objectClass);
        if (object)
            PerformMetaOperation(object, objectClass, nullptr, MetaOp_AddToChoreAgentInst, nullptr, instance);
        else if (!resource->mbIsAgentResource)
            if (ConsoleBase *console = ConsoleFor(nullptr, ConsoleBase::kWarning))
                *console << "Chore \"" << mName << "\": resource \"" << resource->mResName
                         << "\" cannot be loaded; only its control values play.\n";
        // Done whether or not the object could be loaded, so the control values are there in each
        // case.
        PerformMetaOperation(&resource->mControlAnimation, animationClass, nullptr, MetaOp_AddToChoreAgentInst,
                             &Animation::MetaOperation_AddToChoreAgentInst, instance);
        instance->mpResource = nullptr;
        instance->mpResourceController = nullptr;

        // The child is told through these callbacks when the chore's controller becomes active or
        // completes.
        choreController->mCompletedCallbacks.AddCallback(
            new ChildMethod(controller, &PlaybackController::ParentPlaybackComplete));
        choreController->mActivationCallbacks.AddCallback(
            new ChildMethod(controller, &PlaybackController::ParentActivate));
    }
    --gInstancingDepth;
    return instance;
}

// ---- Meta operations ----

void Chore::MetaOperation_OpenEditor(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}

// The argument points to a float that receives the length; without one the call does nothing.
void Chore::MetaOperation_GetLength(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                    void *pArgs) {
    if (pArgs)
        *static_cast<float *>(pArgs) = static_cast<Chore *>(pObj)->mLength;
}

// Called when a resource of another chore turns out to be a chore itself. It instances that chore
// on the outer resource's controller, for the agent being built. The outer instance has a resource
// controller only while CreateAgentInstance is adding a resource, so at other times this returns
// at once.
void Chore::MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *,
                                              const MetaMemberDescription *, void *pArgs) {
    auto *chore = static_cast<Chore *>(pObj);
    auto *outer = static_cast<ChoreAgentInst *>(pArgs);
    if (!chore || !outer || !outer->mpResourceController)
        return;
    // If A holds B and B holds A, both are on the stack when the inner A arrives, and it is
    // refused here; without this the building would go on to the nesting limit.
    if (IsInstancing(chore)) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "Chore \"" << chore->mName << "\" is nested in itself; the nested copy is not played.\n";
        return;
    }
    Ptr<PlaybackController> controller = outer->mpResourceController;
    auto *nested = controller->AddObjData(new ChoreInst(), String());
    nested->SetChore(chore);
    nested->SetController(controller);
    if (!outer->mpChoreAgent || !outer->mpAgent)
        return;
    // The nested chore is matched by the name of the outer chore's agent and moves the same scene
    // agent. Its other agents are not instanced, and with no match it adds no animation.
    const int32_t index = chore->FindAgent(outer->mpChoreAgent->mAgentName);
    if (index < 0)
        return;
    nested->AddAgentInstance(chore->GetAgent(index), outer->mpAgent);
    // The cast to the base class is needed because the operation takes an untyped pointer and
    // reads it as an Animation. Its values are added to the outer instance, which is how the
    // nested motion reaches the agent.
    if (ChoreAgentInst *instance = nested->FindAgentInstByAgent(outer->mpAgent))
        PerformMetaOperation(static_cast<Animation *>(instance),
                             MetaClassDescription_Typed<Animation>::GetMetaClassDescription(), nullptr,
                             MetaOp_AddToChoreAgentInst, &Animation::MetaOperation_AddToChoreAgentInst, outer);
}

void Chore::MetaOperation_LoadDependantResources(void *pObj, const MetaClassDescription *,
                                                 const MetaMemberDescription *, void *) {
    auto *chore = static_cast<Chore *>(pObj);
    for (int32_t i = 0; i < chore->mResourceList.mSize; ++i)
        chore->mResourceList.mpStorage[i]->LoadDependantResources();
}

void Chore::MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                        void *pArgs) {
    if (pArgs)
        static_cast<Chore *>(pObj)->mName = *static_cast<const String *>(pArgs);
}

// Runs the default operation on the described members, then goes through the two lists by hand,
// because they are not among those members. The same argument goes to each call, so all parts
// contribute to one state.
void Chore::MetaOperation_ObjectState(void *pObj, const MetaClassDescription *pClass,
                                      const MetaMemberDescription *pMember, void *pArgs) {
    auto *chore = static_cast<Chore *>(pObj);
    Meta::MetaOperation_ObjectState(pObj, pClass, pMember, pArgs);
    for (int32_t i = 0; i < chore->mResourceList.mSize; ++i)
        PerformMetaOperation(chore->mResourceList.mpStorage[i].get(), ResourceClass(), nullptr, MetaOp_ObjectStateID,
                             &Meta::MetaOperation_ObjectState, pArgs);
    for (int32_t i = 0; i < chore->mAgentList.mSize; ++i)
        PerformMetaOperation(chore->mAgentList.mpStorage[i].get(), AgentDescription(), nullptr,
                             MetaOp_ObjectStateID, &Meta::MetaOperation_ObjectState, pArgs);
}

void Chore::MetaOperation_PrepareToArchive(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                           void *) {
    auto *chore = static_cast<Chore *>(pObj);
    // This drops the style guide references too, so automatic acting finds no agents in a chore
    // after it has been prepared.
    chore->mEditorProps.Clear();
    for (int32_t i = 0; i < chore->mResources.mSize; ++i)
        chore->mResources.mpStorage[i].mControlAnimation.Compress();
}

// Writes the described members, then every resource, then every agent. Read relies on this order
// and on the two counts, which travel with the members.
void Chore::Write(MetaStream &stream) {
    // Filled only when empty, so a chore keeps the scene it was first saved with.
    if (mChoreSceneFile.empty())
        mChoreSceneFile = Scene::GetBottomSceneName();
    while (mResources.mSize > 0)
        mResources.RemoveElement(mResources.mSize - 1);
    while (mAgents.mSize > 0)
        mAgents.RemoveElement(mAgents.mSize - 1);
    // Refreshed just before writing, since a reader learns from them alone how many records
    // follow.
    mNumResources = mResourceList.mSize;
    mNumAgents = mAgentList.mSize;
    // The general serialiser is called directly. Going through the class's own operation would
    // lead back into Write without end.
    Meta::MetaOperation_Serialize(this, MetaClassDescription_Typed<Chore>::GetMetaClassDescription(), nullptr, &stream);
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        PerformMetaOperation(mResourceList.mpStorage[i].get(), ResourceClass(), nullptr, MetaOp_Serialize,
                             &Meta::MetaOperation_Serialize, &stream);
    for (int32_t i = 0; i < mAgentList.mSize; ++i)
        PerformMetaOperation(mAgentList.mpStorage[i].get(), AgentDescription(), nullptr, MetaOp_Serialize,
                             &Meta::MetaOperation_Serialize, &stream);
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        mResourceList.mpStorage[i]->SetChore(this);
    for (int32_t i = 0; i < mAgentList.mSize; ++i)
        mAgentList.mpStorage[i]->SetChore(this);
}

// Replaces the whole content of the chore. It ends either with all records read or, after a
// failure, with both lists empty.
void Chore::Read(MetaStream &stream) {
    Clear();
    Meta::MetaOperation_Serialize(this, MetaClassDescription_Typed<Chore>::GetMetaClassDescription(), nullptr, &stream);
    // This version plays only the resource and agent lists.
    while (mResources.mSize > 0)
        mResources.RemoveElement(mResources.mSize - 1);
    while (mAgents.mSize > 0)
        mAgents.RemoveElement(mAgents.mSize - 1);
    // The counts from the file are only a claim, so they are kept aside and the members reset
    // until the lists really hold that many.
    const int32_t resources = mNumResources;
    const int32_t agents = mNumAgents;
    mNumResources = 0;
    mNumAgents = 0;
    if (!stream.HasFailed() && stream.CheckCount(resources, kMinResourceRecordBytes, "chore resources"))
        for (int32_t i = 0; i < resources && !stream.HasFailed(); ++i) {
            auto *resource = new ChoreResource();
            // The record joins the list before it is read, so that Clear can delete it if the
            // stream fails halfway.
            mResourceList.Push_Back(resource);
            resource->SetChore(this);
            PerformMetaOperation(resource, ResourceClass(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                                 &stream);
        }
    if (!stream.HasFailed() && stream.CheckCount(agents, kMinAgentRecordBytes, "chore agents"))
        for (int32_t i = 0; i < agents && !stream.HasFailed(); ++i) {
            auto *agent = new ChoreAgent();
            mAgentList.Push_Back(agent);
            PerformMetaOperation(agent, AgentDescription(), nullptr, MetaOp_Serialize,
                                 &Meta::MetaOperation_Serialize, &stream);
            agent->SetChore(this);
        }
    // A damaged file leaves no half-read chore behind.
    if (stream.HasFailed()) {
        if (ConsoleBase *console = ConsoleFor(nullptr, ConsoleBase::kError))
            *console << "Chore \"" << mName << "\" could not be read; it is left empty.\n";
        // Empties the lists only; the described members stay as far as they were read.
        Clear();
    }
    for (int32_t i = 0; i < mResourceList.mSize; ++i)
        mResourceList.mpStorage[i]->SetChore(this);
    mNumResources = mResourceList.mSize;
    mNumAgents = mAgentList.mSize;
    // Needs the final number of resources, so it comes after both lists are complete.
    DropBadResourceIds();
}

// Ids from a file may point outside the list. With five resources, 0 to 4 are kept and 5 or -1 is
// dropped with a message. Removing an id moves the next one into its place, so i advances only
// past a good one.
void Chore::DropBadResourceIds() {
    for (int32_t a = 0; a < mAgentList.mSize; ++a) {
        ChoreAgent *agent = mAgentList.mpStorage[a];
        for (int32_t i = 0; i < agent->mResources.mSize;) {
            const int32_t id = agent->mResources.mpStorage[i];
            if (id >= 0 && id < mResourceList.mSize) {
                ++i;
                continue;
            }
            if (ConsoleBase *console = ConsoleFor())
                *console << "Chore \"" << mName << "\": agent \"" << agent->mAgentName << "\" lists resource id " << id
                         << " of " << mResourceList.mSize << " resources; the id is dropped.\n";
            agent->mResources.RemoveElement(i);
        }
    }
}

void Chore::MetaOperation_Serialize(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                    void *pArgs) {
    auto *chore = static_cast<Chore *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    // Any mode other than writing is treated as reading, which clears the chore first.
    if (stream.mMode == MetaStream::eMode_Write)
        chore->Write(stream);
    else
        chore->Read(stream);
}

// Registered without members: the type gets a description, but that description names no fields.
MetaClassDescription *Chore::LookAtRecord::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<LookAtRecord>([](MetaClassDescription &) {});
}

// Describes the chore to the meta system. mResourceList and mAgentList are left out, which is why
// reading, writing and the object state handle them separately.
MetaClassDescription *Chore::InternalGetMetaClassDescription() {
    using C = Chore;
    return MetaHelpers::Register<C>([](MetaClassDescription &description) {
        description.mpExt = "chore";
        description.mpDescription = "Chore File";
        // The storage is static because the description goes on referring to it after this
        // function has returned.
        static MetaHelpers::MemberStorage<String> name, sceneFile;
        static MetaHelpers::MemberStorage<d_bool> resetNavCams, fade, loop;
        static MetaHelpers::MemberStorage<float> length;
        static MetaHelpers::MemberStorage<int> resources, agents;
        static MetaHelpers::MemberStorage<DCArray<ChoreResource>> legacyResources;
        static MetaHelpers::MemberStorage<DCArray<ChoreAgent>> legacyAgents;
        static MetaHelpers::MemberStorage<PropertySet> editorProps;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<C>(&C::mName));
        MetaHelpers::AddMember(description, resetNavCams, "mbResetNavCamsOnExit",
                               MetaHelpers::MemberOffset<C>(&C::mbResetNavCamsOnExit));
        MetaHelpers::AddMember(description, length, "mLength", MetaHelpers::MemberOffset<C>(&C::mLength));
        MetaHelpers::AddMember(description, resources, "mNumResources", MetaHelpers::MemberOffset<C>(&C::mNumResources));
        MetaHelpers::AddMember(description, agents, "mNumAgents", MetaHelpers::MemberOffset<C>(&C::mNumAgents));
        MetaHelpers::AddMember(description, legacyResources, "mResources", MetaHelpers::MemberOffset<C>(&C::mResources));
        MetaHelpers::AddMember(description, legacyAgents, "mAgents", MetaHelpers::MemberOffset<C>(&C::mAgents));
        MetaHelpers::AddMember(description, editorProps, "mEditorProps", MetaHelpers::MemberOffset<C>(&C::mEditorProps));
        MetaHelpers::AddMember(description, fade, "mbChoreBackgroundFade",
                               MetaHelpers::MemberOffset<C>(&C::mbChoreBackgroundFade));
        MetaHelpers::AddMember(description, loop, "mbChoreBackgroundLoop",
                               MetaHelpers::MemberOffset<C>(&C::mbChoreBackgroundLoop));
        MetaHelpers::AddMember(description, sceneFile, "mChoreSceneFile",
                               MetaHelpers::MemberOffset<C>(&C::mChoreSceneFile));
        static MetaOperationDescription editor, lengthOp, agentInst, dependants, objectName, state, archive, serialize;
        MetaHelpers::InstallOperation(description, editor, MetaOp_OpenEditorID, &C::MetaOperation_OpenEditor);
        MetaHelpers::InstallOperation(description, lengthOp, MetaOp_GetLengthID, &C::MetaOperation_GetLength);
        MetaHelpers::InstallOperation(description, agentInst, MetaOp_AddToChoreAgentInst,
                                      &C::MetaOperation_AddToChoreAgentInst);
        MetaHelpers::InstallOperation(description, dependants, MetaOp_LoadDependantResourcesID,
                                      &C::MetaOperation_LoadDependantResources);
        MetaHelpers::InstallOperation(description, objectName, MetaOp_SetObjectNameID, &C::MetaOperation_SetObjectName);
        MetaHelpers::InstallOperation(description, state, MetaOp_ObjectStateID, &C::MetaOperation_ObjectState);
        MetaHelpers::InstallOperation(description, archive, MetaOp_PrepareToArchive, &C::MetaOperation_PrepareToArchive);
        // Sends serialising by the meta system to Read and Write, which in turn use the general
        // serialiser for the members described above.
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &C::MetaOperation_Serialize);
    });
}
