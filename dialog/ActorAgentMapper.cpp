/*
 * Translates names between actors and agents by scanning a property set's keys, in both directions
 * and ignoring case. The two static Game functions ask GameMapper for the mapper that prefs.prop
 * names, then pass the name on to the matching Find method. No result is kept between calls, so
 * the preference is looked up afresh each time. A failed lookup ends in an empty string, which is
 * what callers have to test for.
 */
#include "dialog/ActorAgentMapper.h"

#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(ActorAgentMapper, "aam");

namespace {

void Warn(const char *what, const String &name) {
    if (ConsoleBase *console = ConsoleFor())
        *console << what << name << "\n";
}

} // namespace

ActorAgentMapper::ActorAgentMapper() {
    mActorAgentMap.mPropertyFlags.mFlags |= kMapperSetFlag;
}

// The scan finds the key in its stored spelling, and the value is then fetched with that key
// rather than with the caller's spelling.
String ActorAgentMapper::FindAgentForActor(const String &actor) {
    Set<String> keys;
    mActorAgentMap.GetKeys(keys, false);
    for (const String &key : keys) {
        if (!String::IsEqualNoCase(key, actor))
            continue;
        String agent;
        mActorAgentMap.GetKeyValue(key, agent, true);
        return agent;
    }
    Warn("warning: unable to find agent for actor: ", actor);
    return String();
}

// Reads the value behind each key until one matches. If two actors share an agent, the one earlier
// in the set's order is returned, so translating there and back need not give the same actor.
String ActorAgentMapper::FindActorForAgent(const String &agent) {
    Set<String> keys;
    mActorAgentMap.GetKeys(keys, false);
    for (const String &key : keys) {
        String value;
        if (mActorAgentMap.GetKeyValue(key, value, false) && String::IsEqualNoCase(value, agent))
            return key;
    }
    Warn("warning: unable to find actor for agent: ", agent);
    return String();
}

namespace {

// The game's mapper; null, after a warning where the steps call for one, when there is none.
Handle<ActorAgentMapper> GameMapper() {
    Handle<ActorAgentMapper> mapper;
    Handle<PropertySet> prefs(String("prefs.prop"));
    PropertySet *set = prefs.GetObject();
    // Missing preferences give an empty handle without a warning, unlike the two failures below.
    if (!set)
        return mapper;
    String name;
    if (!set->GetKeyValue("Actor to Agent Map", name, true)) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "warning: actor agent map not specified in prefs\n";
        return mapper;
    }
    mapper = name;
    if (!mapper.GetObject()) {
        Warn("warning: unable to open actor agent map: ", name);
        mapper.ClearHandle();
    }
    return mapper;
}

} // namespace

String ActorAgentMapper::GameActorToAgent(const String &actor) {
    Handle<ActorAgentMapper> mapper = GameMapper();
    return mapper.GetObject() ? mapper->FindAgentForActor(actor) : String();
}

String ActorAgentMapper::GameAgentToActor(const String &agent) {
    Handle<ActorAgentMapper> mapper = GameMapper();
    return mapper.GetObject() ? mapper->FindActorForAgent(agent) : String();
}

MetaClassDescription *ActorAgentMapper::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<ActorAgentMapper>([](MetaClassDescription &description) {
        description.mpExt = "aam";
        description.mpDescription = "Actor to Agent mapper";
        static MetaOperationDescription panel;
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &MetaHelpers::AddNothingToPanel);
        static MetaHelpers::MemberStorage<PropertySet> map;
        MetaHelpers::AddMember(description, map, "mActorAgentMap",
                               MetaHelpers::MemberOffset<ActorAgentMapper>(&ActorAgentMapper::mActorAgentMap));
    });
}
