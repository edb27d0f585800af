/*
 * Draws a selectable's bounding box as a debug overlay, with a blinking highlight on top. Render
 * first checks that there is something to show and a camera to show it through, then sets the
 * device state, draws the box in the node's space and, for a highlighted selectable, adds a second
 * outline and a disc at each corner. The order matters: the discs replace the world transform that
 * the boxes rely on.
 */
#include "render/RenderObject_Selectable.h"

#include <cmath>

#include "meta/MetaHelpers.h"
#include "render/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/GameWindowHooks.h"
#include "scene/Node.h"
#include "scene/Selectable.h"
#include "script/FrameTime.h"

namespace {

// A turn of the given degrees about a unit axis.
Quaternion Turn(const Vector3 &axis, float degrees) {
    // A quaternion holds the sine and cosine of half the angle, so 180 degrees about y gives
    // roughly (0, 1, 0, 0). A non-unit axis would give a non-unit result.
    const float half = degrees * kDegreesToRadians * 0.5f;
    const float s = std::sin(half);
    return Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

Color WithAlpha(Color color, float alpha) {
    color.a = alpha;
    return color;
}

} // namespace

RenderObject_Selectable::RenderObject_Selectable(Ptr<Scene> scene) : RenderObjectInterface(scene) {
    SetRenderLayer(1000);
}

RenderObject_Selectable::~RenderObject_Selectable() { mpSelectable = nullptr; }

void RenderObject_Selectable::Render(int32_t) {
    if (!mbShowSelectionVolumes || !mbRender || !mpSelectable || !GameWindowHooks::HasWindow())
        return;
    Agent *agent = mpSelectable->mpAgent;
    if (agent && agent->mbPickExcluded)
        return;
    // A missing agent leaves node and camera null, so the single check below covers every broken
    // link before any device state changes.
    Node *node = agent ? agent->GetNode() : nullptr;
    Camera *camera = agent ? agent->GetViewCamera() : nullptr;
    Node *cameraNode = camera && camera->mpAgent ? camera->mpAgent->GetNode() : nullptr;
    if (!node || !cameraNode)
        return;
    const Selectable &selectable = *mpSelectable;
    // Sine of 180 degrees per second: one full swing every 2 s.
    const float pulse = std::sin(180.0f * gTotalTime * kDegreesToRadians);
    RenderDevice::SetCamera(camera);

    RenderDevice::SetAlphaMode(RenderDevice::eAlphaMode_AlphaBlend);
    RenderDevice::SetRenderState(D3DRS_CLIPPING, 1);
    RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Depth is still tested but not written, so the translucent faces can't hide what is drawn
    // after them.
    RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, 0);
    RenderDevice::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    RenderDevice::SetTexture(0, nullptr);
    RenderDevice::SetVertexShader(nullptr);
    RenderDevice::ApplyDefaultPixelShader();
    RenderDevice::SetVertexShaderHandle(RenderDevice::kDebugVertexFormat);

    const Transform &world = node->GetWorldTransform();
    RenderDevice::SetWorldTransform(world.mTrans, world.mRot, 1.0f);
    const BoundingBox &box = selectable.mBoundingBox;
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    if (selectable.mbGameSelectable) {
        // Selected, alpha swings between 0.25 (pulse -1) and 0.40 (pulse 1); otherwise it stays at
        // 0.25.
        const float alpha = selectable.mbSelected ? 0.25f + 0.075f * (1.0f + pulse) : 0.25f;
        RenderDevice::DrawSolidBox(WithAlpha(selectable.mSelectionColor, alpha), box.mMin, box.mMax);
        RenderDevice::DrawWireBox(white, box.mMin, box.mMax);
    } else {
        RenderDevice::DrawWireBox(selectable.mSelectionColor, box.mMin, box.mMax);
    }

    // The highlight blinks: on for half of every 0.75 s.
    if (!selectable.mbHighlighted || !(std::sin(480.0f * gTotalTime * kDegreesToRadians) > 0.0f))
        return;
    const Color &c = selectable.mSelectionColor;
    const Color outline = selectable.mbGameSelectable ? Color(0.8f, 0.8f, 0.8f, 0.8f)
                                                      : Color(c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, c.a * 0.8f);
    RenderDevice::DrawWireBox(outline, box.mMin, box.mMax);
    RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // Built on the camera's rotation, so the discs keep a fixed attitude to the view however the
    // node turns.
    const Quaternion discTurn =
        cameraNode->GetWorldTransform().mRot * Turn(Vector3(1, 0, 0), 90.0f) * Turn(Vector3(0, 1, 0), 180.0f);
    const Color discColor = selectable.mbGameSelectable ? white : c;
    for (int32_t i = 0; i < 8; ++i) {
        // Each bit of i picks min or max on one axis: 0 is the all-max corner, 5 takes min x, max
        // y, min z.
        const Vector3 local(i & 1 ? box.mMin.x : box.mMax.x, i & 2 ? box.mMin.y : box.mMax.y,
                            i & 4 ? box.mMin.z : box.mMax.z);
        // Moved to world space by hand, since both the disc's own transform and the pixel scale
        // need the world position.
        const Vector3 corner = local * world.mRot + world.mTrans;
        RenderDevice::SetWorldTransform(corner, discTurn, 1.0f);
        // Every disc the same size on screen.
        RenderDevice::DrawDisc(discColor, 0.02f * camera->GetPixelScale(corner), 0.0f, 360.0f);
    }
}

MetaClassDescription *RenderObject_Selectable::InternalGetMetaClassDescription() {
    using R = RenderObject_Selectable;
    return MetaHelpers::Register<R>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<d_bool> render;
        MetaHelpers::AddMember(description, render, "mbRender", MetaHelpers::MemberOffset<R>(&R::mbRender));
    });
}
