#pragma once
// Something a scene draws: it sits in its scene's render list, ordered by render priority, and is
// drawn in two passes (0 for everything but alpha-blended sets, 1 for those) unless its agent is
// hidden. Render objects add and remove themselves with Scene::AddRenderObject and
// Scene::RemoveRenderObject.
#include <cstdint>

#include "core/ListNode.h"

class Agent;
class Scene;

class RenderObjectInterface : public ListNode<RenderObjectInterface> {
public:
    RenderObjectInterface() = default;
    virtual ~RenderObjectInterface() = default;
    RenderObjectInterface(const RenderObjectInterface &) = delete;
    RenderObjectInterface &operator=(const RenderObjectInterface &) = delete;

    virtual void Render(int32_t pass) = 0;

    Scene *mpScene = nullptr;
    Agent *mpAgent = nullptr;
    int32_t mRenderPriority = 0;
    bool mbOnRenderList = false;
};
