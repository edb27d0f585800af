/*
 * Ties an agent's property set to its Scene: SetupAgent hangs a component on the agent's node, the
 * constructor registers methods of the Scene as key callbacks, and the destructor takes them off.
 * The callbacks' target is the Scene and not the component, so both ends must name the same Scene
 * pointer.
 */
#include "scene/SceneInstData.h"

#include "core/Color.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"

SceneInstData::SceneInstData(Ptr<Agent> agent) : mpAgent(agent), mpScene(agent ? agent->GetScene() : nullptr) {
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    Scene *scene = mpScene;
    if (!props || !scene)
        return;
    props->AddCallback<Color>("Ambient Color", scene, &Scene::SetAmbientColor);
    props->AddCallback<String>("Active Camera", scene, &Scene::OnActiveCameraChanged);
    props->AddCallback<Handle<WalkBoxes>>("Walk Boxes", scene, &Scene::SetWalkBoxes);
    props->AddCallback<int>("Scene Render Priority", scene, &Scene::SetRenderPriority);
    // Runs the callbacks once now, so that the scene takes the values the keys already hold and
    // not just later changes.
    props->CallAllCallbacks(scene);
}

SceneInstData::~SceneInstData() {
    // Removal needs both the agent's properties and the scene under which the callbacks were
    // registered, so it comes before the two pointers are dropped.
    if (mpAgent && mpScene)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(static_cast<Scene *>(mpScene));
    mpAgent = nullptr;
    mpScene = nullptr;
}

void SceneInstData::SetupAgent(Ptr<Agent> &agent) {
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Scene)))
        return;
    if (Node *node = agent->GetNode())
        node->AddObjData(new SceneInstData(agent), String());
}

void SceneInstData::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue("Ambient Color", Color(0.0f, 0.0f, 0.0f, 1.0f));
    set.SetKeyValue("Active Camera", String());
    set.SetKeyValue("Walk Boxes", Handle<WalkBoxes>());
    set.SetKeyValue("Scene Render Priority", 0);
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Scene), set);
}

MetaClassDescription *SceneInstData::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<SceneInstData>([](MetaClassDescription &) {});
}
