#pragma once
// The game's table from actor names (as dialog content names speakers) to the agents that play
// them ("aam"): one property set whose own keys are actor names and whose String values are agent
// names.
#include "core/String.h"
#include "resource/PropertySet.h"

class ActorAgentMapper {
public:
    // Flag of the mapper's property set.
    static constexpr int32_t kMapperSetFlag = 0x40;

    ActorAgentMapper();
    ActorAgentMapper(const ActorAgentMapper &) = delete;
    ActorAgentMapper &operator=(const ActorAgentMapper &) = delete;

    // The agent of the first own key equal to the actor ignoring case; empty, with a warning, when none.
    String FindAgentForActor(const String &actor);
    // The first own key whose agent equals the agent ignoring case; empty, with a warning, when none.
    String FindActorForAgent(const String &agent);

    // The same through the map the preference "Actor to Agent Map" names.
    static String GameActorToAgent(const String &actor);
    static String GameAgentToActor(const String &agent);

    static MetaClassDescription *InternalGetMetaClassDescription();

    PropertySet mActorAgentMap;
};
