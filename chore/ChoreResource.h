#pragma once
// One resource of a chore: the name of its object (an animation, a sound, a language line, another
// chore, or an object embedded in the chore itself), its cache record, length and priority, the
// switches that filter what it contributes, and its timeline. The timeline is kept twice: as blocks
// (spans of chore time, the editing view) and as the control animation, whose "time" and
// "contribution" curves playback reads.
#include <cstdint>

#include "animation/Animation.h"
#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/NameTable.h"
#include "meta/d_bool.h"
#include "resource/PropertySet.h"

class CachedObjInterface;
class MetaStream;
class Chore;
template <class T> class KeyframedValue;

class ChoreResource {
public:
    // A span of chore time in which the resource plays.
    class Block {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        float mStartTime = 0.0f;
        float mEndTime = 0.0f;
        d_bool mbLoopingBlock;
        float mScale = 1.0f;
        d_bool mbSelected; // editor selection, never stored
    };

    // Who made the resource: by hand, or automatic acting (which removes and reuses its own).
    enum AAStatus : int32_t {
        eAAStatus_Manual = 0,
        eAAStatus_Generated = 1,
    };

    // Bits of mFlags.
    enum : int32_t {
        kFilterMoverData = 0x1,
        kFilterLipSyncAnimation = 0x2,
    };

    // The gap blocks of one resource keep, the default fade of new blocks, the shortest inserted
    // and the shortest trimmed or scaled block.
    static constexpr float kBlockGap = 1.0f / 60.0f;
    static constexpr float kDefaultFade = 0.25f;
    static constexpr float kMinInsertedBlock = 0.5f;
    static constexpr float kMinEditedBlock = 0.75f;

    ChoreResource();
    // A copy holds its own lock on a cached object. An embedded object belongs to one resource
    // only: the copy is not embedded and holds no object. The control values move to the copy, as
    // an animation's do.
    ChoreResource(const ChoreResource &other);
    ChoreResource &operator=(const ChoreResource &other);
    // Moving carries everything over, the embedded object included.
    ChoreResource(ChoreResource &&other) noexcept;
    ChoreResource &operator=(ChoreResource &&other) noexcept;
    ~ChoreResource();

    void SetChore(Chore *chore) { mpChore = chore; }
    void SetPriority(int32_t priority) { mPriority = priority; }
    void SetNoPose(bool noPose) { mbNoPose = d_bool(noPose); }
    void SetEnabled(bool enabled) { mbEnabled = d_bool(enabled); }
    void SetIsAgentResource(bool agentResource) { mbIsAgentResource = d_bool(agentResource); }
    void SetFilterMoverData(bool filter);
    void SetFilterLipSyncAnimation(bool filter);

    // Names the resource and binds its object; a loadable object gives its length and sets up its
    // control values.
    void SetResourceName(const String &name);
    // Makes the present object the resource's own, under the new name.
    void SetEmbeddedResourceName(const String &name);
    // Makes an animation made in code (a procedural one) the resource's own object under the name;
    // the resource deletes it.
    void SetEmbeddedObject(Animation *object, const String &name);
    // An amount below 0.01 removes the group.
    void SetResourceGroupInclude(const String &group, float amount);

    KeyframedValue<float> *CreateKeyedControllValue(const String &name);
    // Gives the resource its "contribution" control curve (0 to 1) when it has none.
    void EnsureContributionCurve();
    // Null when there is no float curve of that name.
    KeyframedValue<float> *GetKeyedControllValue(const String &name) const;

    // The index of the new block, or -1 (a negative length, or an inserted block too short).
    int32_t AddBlock(float start, float fade);
    void RemoveBlock(float time);
    void InsertTime(float seconds);
    void SetBlockKeys(const Block &block, float fade);
    void RebuildBlockKeys();
    void SelectBlock(int32_t index);
    int32_t GetResourceId() const;
    void LoadDependantResources();
    bool QualifyActiveCameraNames();

    void MoveSelectedBlocks(float offset);
    void TrimSelectedBlocksStart(float offset);
    void TrimSelectedBlocksEnd(float offset);
    void ScaleSelectedBlocksStart(float offset);
    void ScaleSelectedBlocksEnd(float offset);
    // Each selected block is scaled once, to the length as far as its neighbours allow.
    void SetSelectedBlocksLength(float length);
    float ClampMoveSelectedBlocks(float offset) const;
    float ClampTrimSelectedBlocksStart(float offset) const;
    float ClampTrimSelectedBlocksEnd(float offset) const;
    float ClampScaleSelectedBlocksStart(float offset) const { return ClampTrimSelectedBlocksStart(offset); }
    float ClampScaleSelectedBlocksEnd(float offset) const { return ClampTrimSelectedBlocksEnd(offset); }

    // The resource object and the class its operations take (an animation's own class); null when
    // there is none or it cannot load.
    void *GetObject(MetaClassDescription **objectClass) const;
    // Unlocks the record, deletes an embedded object and empties the blocks.
    void ReleaseObject();

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Chore> mpChore;
    String mResName;
    float mResLength = 2.0f;
    int32_t mPriority = 1;
    Flags mFlags;
    String mResourceGroup;
    Ptr<CachedObjInterface> mpCachedObject;
    Animation mControlAnimation;
    DCArray<Block> mBlocks;
    d_bool mbNoPose;
    d_bool mbEmbedded;
    d_bool mbEnabled = d_bool(true);
    d_bool mbIsAgentResource;
    d_bool mbViewGraphs;
    d_bool mbViewProperties;
    d_bool mbViewResourceGroups;
    int32_t mAAStatus = eAAStatus_Manual;
    PropertySet mResourceProperties;
    Map<String, float> mResourceGroupInclude;

private:
    void CopyFrom(const ChoreResource &other);
    void TakeFrom(ChoreResource &other);
    void HoldRecord(CachedObjInterface *record);
    // Reads the embedded object; false, with the stream failed, for a class that cannot be embedded.
    bool ReadEmbeddedObject(MetaStream &stream);
    void WriteEmbeddedObject(MetaStream &stream);
    // One block's end moved by offset, and the clamp of that one block.
    void ScaleBlockEnd(int32_t index, float offset);
    float ClampBlockEnd(int32_t index, float offset) const;
    float ChoreLength() const;
};

ENGINE_TYPE_NAME(ChoreResource::AAStatus, "enum ChoreResource::AAStatus");

// The default Meta_AddToChore: the "time" and "contribution" curves of a resource that has none.
void DefaultMetaOperation_AddToChore(void *pObj, const MetaClassDescription *pClass,
                                     const MetaMemberDescription *pMember, void *pArgs);
