#pragma once
// One agent of a chore: the agent's name in the scene, the ids of the chore's resources that act
// on it, a filter flag, and how the agent is attached to another while the chore plays.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"

class Chore;
class ChoreResource;

class ChoreAgent {
public:
    class Attachment {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        d_bool mbDoAttach;
        String mAttachTo;
        String mAttachToNode;
        Vector3 mAttachPos;
        Quaternion mAttachQuat;
        d_bool mbAttachPreserveWorldPos = d_bool(true);
        d_bool mbLeaveAttachedWhenComplete;
    };

    // Bit of mFlags: values flagged as mover data do not reach the agent's instance.
    enum : int32_t { kFilterMoverData = 0x1 };

    const String &GetAgentName() const { return mAgentName; }
    void SetChore(Chore *chore) { mpChore = chore; }
    // Renames the agent and its agent resource.
    void SetAgentName(const String &name);
    // The resource named like the agent, made when asked; null when absent and not asked.
    ChoreResource *GetAgentResource(bool create);
    // Appends the id unless the list holds it.
    void AddResource(int32_t id);
    // Removes every occurrence of the id.
    void RemoveResource(int32_t id);
    // After resource id was removed from the chore: drops it and lowers every higher id by one.
    void RenumberResources(int32_t removedId);
    bool HasResource(int32_t id) const;
    void SetFilterMoverData(bool filter);

    // The generic member serialization.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Chore> mpChore;
    String mAgentName;
    Flags mFlags;
    DCArray<int32_t> mResources;
    Attachment mAttachment;
};
