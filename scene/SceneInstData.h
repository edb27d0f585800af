#pragma once
// The scene component: every agent whose properties inherit "module_scene.prop" gets one (by
// convention the scene agent, named like its scene). While it lives, four keys of the agent's
// property set drive the scene: "Ambient Color", "Active Camera", "Walk Boxes" and
// "Scene Render Priority".
#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"

class Agent;
class Scene;

class SceneInstData {
public:
    // Made for its agent only: the description makes none.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    explicit SceneInstData(Ptr<Agent> agent);
    ~SceneInstData();
    SceneInstData(const SceneInstData &) = delete;
    SceneInstData &operator=(const SceneInstData &) = delete;

    // The set-up step of the scene module.
    static void SetupAgent(Ptr<Agent> &agent);
    // Writes "module_scene.prop" with the four keys and their defaults.
    static void CreateModuleProperties();

    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    Ptr<Scene> mpScene;
};
