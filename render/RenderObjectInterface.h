#pragma once
// Something a scene draws. It belongs to one scene and one agent and sits in its scene's render
// list, ordered by ascending render layer (objects of one layer in the order they joined). The
// scene draws the list twice a frame: pass 0, then pass 1, skipping objects of hidden agents.
// An object is in the list of mpScene exactly while mpScene is set.
#include <cstdint>

#include "core/ListNode.h"
#include "core/Ptr.h"

class Agent;
class Scene;

class RenderObjectInterface : public ListNode<RenderObjectInterface> {
public:
    // Joins the scene's render list at once; a null scene leaves the object in no list.
    explicit RenderObjectInterface(Ptr<Scene> scene);
    // Leaves the scene's render list.
    virtual ~RenderObjectInterface();
    RenderObjectInterface(const RenderObjectInterface &) = delete;
    RenderObjectInterface &operator=(const RenderObjectInterface &) = delete;

    // Draws the object's share of a pass: 0 for everything but alpha-blended sets, 1 for those.
    virtual void Render(int32_t pass) = 0;
    // Binds the object to its agent; subclasses call this first and then bind their key callbacks.
    virtual void Init(Ptr<Agent> agent);
    // Moves the object behind every object of the new layer.
    virtual void SetRenderLayer(int32_t layer);

    Scene *mpScene = nullptr;
    Ptr<Agent> mpAgent;
    int32_t mRenderLayer = 0;
};
