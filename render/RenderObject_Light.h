#pragma once
// The debugging marker of a light: a small mesh for its kind at the light agent's place, with an
// arrow for a directional light and a wire sphere of its reach for a point light. It draws only
// while the engine-wide switch mbShowLightMarkers is on (it starts off), once per pending flag.
#include <cstdint>

#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"
#include "render/RenderObjectInterface.h"

class LightInstance;
class Scene;

class RenderObject_Light : public RenderObjectInterface {
public:
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    explicit RenderObject_Light(Ptr<Scene> scene);
    ~RenderObject_Light() override;

    void Render(int32_t pass) override;
    void SetLight(LightInstance *light) { mpLight = light; }

    static MetaClassDescription *InternalGetMetaClassDescription();

    static inline bool mbShowLightMarkers = false;

    LightInstance *mpLight = nullptr;
    // Set for each frame that should show the marker; a draw clears it.
    bool mbDrawPending = false;
};
