#pragma once
// Where the animation manager reaches the texture animation of an agent's mesh render object.
// Meshes fill the slots when they start and clear them when they end; while a slot is empty, the
// manager treats every agent as having no mesh.
class AnimationValueInterfaceBase;
class Node;
class PlaybackController;

struct MeshAnimationHooks {
    // The unnamed mesh render object on the node; null when none.
    void *(*findMesh)(Node *node) = nullptr;
    void (*addTextureAnimationValue)(void *mesh, PlaybackController *controller,
                                     AnimationValueInterfaceBase *value) = nullptr;
    void (*removeTextureAnimationValues)(void *mesh, PlaybackController *controller) = nullptr;
    void (*applyTextureAnimationValues)(void *mesh) = nullptr;

    static MeshAnimationHooks &Get() {
        static MeshAnimationHooks hooks;
        return hooks;
    }
};
