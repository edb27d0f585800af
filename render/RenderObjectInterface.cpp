/*
 * Keeps an object's place in its scene's render list in step with its lifetime and its layer.
 */
#include "render/RenderObjectInterface.h"

#include "scene/Agent.h"
#include "scene/Scene.h"

RenderObjectInterface::RenderObjectInterface(Ptr<Scene> scene) : mpScene(scene) {
    if (mpScene)
        mpScene->AddRenderObject(this);
}

RenderObjectInterface::~RenderObjectInterface() {
    if (mpScene)
        mpScene->RemoveRenderObject(this);
    mpAgent = nullptr;
    mpScene = nullptr;
}

void RenderObjectInterface::Init(Ptr<Agent> agent) { mpAgent = agent; }

void RenderObjectInterface::SetRenderLayer(int32_t layer) {
    mRenderLayer = layer;
    if (!mpScene)
        return;
    // The layer is written first, because rejoining files the object by its new value.
    mpScene->RemoveRenderObject(this);
    mpScene->AddRenderObject(this);
}
