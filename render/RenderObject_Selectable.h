#pragma once
// The debugging view of a selectable agent's selection volume: its box in the agent node's space,
// filled and outlined, pulsing while selected, blinking with corner discs while highlighted. It
// draws only while the engine-wide switch mbShowSelectionVolumes is on, which starts off. Every
// selectable agent has one, as object data of its node beside the Selectable.
#include <cstdint>

#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "render/RenderObjectInterface.h"

class Scene;
class Selectable;

class RenderObject_Selectable : public RenderObjectInterface {
public:
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    // Joins the scene's render list at layer 1000.
    explicit RenderObject_Selectable(Ptr<Scene> scene);
    ~RenderObject_Selectable() override;

    void Render(int32_t pass) override;
    void SetSelectable(Selectable *selectable) { mpSelectable = selectable; }

    static MetaClassDescription *InternalGetMetaClassDescription();

    static inline bool mbShowSelectionVolumes = false;

    Selectable *mpSelectable = nullptr;
    d_bool mbRender = true;
};
