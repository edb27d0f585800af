// Scene::AgentInfo: one agent record of a scene and its stored form.
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

// Gives an agent record its default start keys, its teardown and its stored form. The constructor
// fills the scene property set, so the start keys exist before any loading. Loading through the
// serialize operation fills the registered members, and a record whose import flag is still false
// then has its seven older fields copied over those keys. Constructor and import must use
// identical key strings, spelling included, or the import would add a second key beside the
// default. The destructor unhooks the runtime set while the scene property set still exists.
Scene::AgentInfo::AgentInfo() {
    mAgentSceneProps.SetKeyValue("Scene: Start Position", Vector3());
    mAgentSceneProps.SetKeyValue("Scene: Start Quaterion", Quaternion());
    mAgentSceneProps.SetKeyValue("Scene: Start Visibility", d_bool(true));
    mAgentSceneProps.SetKeyValue("Scene: Transient", d_bool(false));
    mAgentSceneProps.SetKeyValue("Scene: Attached", d_bool(false));
    mAgentSceneProps.SetKeyValue("Scene: Attach Agent", String());
    mAgentSceneProps.SetKeyValue("Scene: Attach Node", String());
}

Scene::AgentInfo::~AgentInfo() {
    // The runtime set outlives the record in its cache: it must not keep the scene property set,
    // which goes with the record, as its parent.
    if (PropertySet *runtime = mhRuntimeProps.GetObject()) {
        // The result is collected first and the parents cleared after the loop, because clearing
        // inside it would change the list being walked. Parents are matched by object address, not
        // by name; a handle without a record is skipped. With parents {other, ours} the flag goes
        // false, then true, and ClearParents drops the whole list, not just our entry.
        bool parentIsOurs = false;
        for (const Handle<PropertySet> &parent : runtime->mParentList)
            if (const CachedObjInterface *record = parent.GetHandleObjectInfo())
                parentIsOurs = parentIsOurs || record->mpObject == &mAgentSceneProps;
        if (parentIsOurs)
            runtime->ClearParents();
    }
    mhRuntimeProps.ClearHandle();
    mpAgent = nullptr;
}

MetaClassDescription *Scene::AgentInfo::InternalGetMetaClassDescription() {
    // The descriptions are static locals, so they outlast this callback. mhRuntimeProps and
    // mbSetupDone are not registered, so member-wise serialization does not reach them.
    return MetaHelpers::Register<AgentInfo>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize,
                                      &Scene::AgentInfo::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<String> name, attachAgent, attachNode;
        static MetaHelpers::MemberStorage<Vector3> position;
        static MetaHelpers::MemberStorage<Quaternion> rotation;
        static MetaHelpers::MemberStorage<d_bool> visible, transient, attached, imported;
        static MetaHelpers::MemberStorage<PropertySet> props;
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mpAgent));
        MetaHelpers::AddMember(description, name, "mAgentName",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mAgentName));
        MetaHelpers::AddMember(description, position, "mStartPos",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mStartPos));
        MetaHelpers::AddMember(description, rotation, "mStartQuat",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mStartQuat));
        MetaHelpers::AddMember(description, visible, "mbVisible",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mbVisible));
        MetaHelpers::AddMember(description, transient, "mbTransient",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mbTransient));
        MetaHelpers::AddMember(description, attached, "mbAttached",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mbAttached));
        MetaHelpers::AddMember(description, attachAgent, "mAttachAgent",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mAttachAgent));
        MetaHelpers::AddMember(description, attachNode, "mAttachAgentNode",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mAttachAgentNode));
        MetaHelpers::AddMember(description, props, "mAgentSceneProps",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mAgentSceneProps));
        // Registered like the data members, so a record stored after its import carries true and
        // keeps its keys when read again.
        MetaHelpers::AddMember(description, imported, "mbMembersImportedIntoSceneProps",
                               MetaHelpers::MemberOffset<AgentInfo>(&AgentInfo::mbMembersImportedIntoSceneProps));
    });
}

void Scene::AgentInfo::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                               const MetaMemberDescription *pMember, void *pArgs) {
    auto *info = static_cast<AgentInfo *>(pObj);
    if (!info || !pArgs)
        return;
    // Must run first: both the flag tested next and the fields copied below get their values here.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (info->mbMembersImportedIntoSceneProps)
        return;
    // A record of an older file: its fields become the keys, once.
    PropertySet &props = info->mAgentSceneProps;
    // With mStartPos (1, 2, 3) and the flag false, the key goes from the constructor's default to
    // (1, 2, 3); a later pass returns early and leaves it alone.
    props.SetKeyValue("Scene: Start Position", info->mStartPos);
    props.SetKeyValue("Scene: Start Quaterion", info->mStartQuat);
    // Replaces the constructor's true even when the field is false.
    props.SetKeyValue("Scene: Start Visibility", info->mbVisible);
    props.SetKeyValue("Scene: Transient", info->mbTransient);
    props.SetKeyValue("Scene: Attached", info->mbAttached);
    props.SetKeyValue("Scene: Attach Agent", info->mAttachAgent);
    props.SetKeyValue("Scene: Attach Node", info->mAttachAgentNode);
    info->mbMembersImportedIntoSceneProps = true;
    // Reached only when the keys were just rewritten; pArgs must therefore be the MetaStream.
    OnObjectModified(static_cast<MetaStream *>(pArgs));
}
