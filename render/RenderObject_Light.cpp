/*
 * Draws the marker of one light when its agent, camera, window and pending flag allow it. A mesh
 * picked by light type is drawn set by set in the light's colour, then RenderDevice adds an arrow
 * or a wire sphere. The mesh is reached through a handle by name, so the colour written to its
 * sets is overwritten at each draw. Finishing the draw clears the pending flag, which has to be
 * set again before the next one.
 */
#include "render/RenderObject_Light.h"

#include "core/Sphere.h"
#include "meta/MetaHelpers.h"
#include "render/D3DMesh.h"
#include "render/D3DPixelShader.h"
#include "render/D3DShader.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "resource/Handle.h"
#include "scene/Agent.h"
#include "scene/GameWindowHooks.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"

namespace {


constexpr float kMarkerScale = 0.1f;

} // namespace

RenderObject_Light::RenderObject_Light(Ptr<Scene> scene) : RenderObjectInterface(scene) {}

RenderObject_Light::~RenderObject_Light() { mpLight = nullptr; }

void RenderObject_Light::Render(int32_t) {
    // An early return leaves mbDrawPending set, so the request waits for a later call that can
    // draw. The pass number is ignored: the first successful call clears the flag and the second
    // pass then returns here.
    if (!mbShowLightMarkers || !mpAgent || !mpLight || !mbDrawPending || !GameWindowHooks::HasWindow() ||
        !mpAgent->GetViewCamera())
        return;
    Node *node = mpAgent->GetNode();
    const int32_t type = mpLight->mLightType.mLightType;
    if (!node || (type != LightType::eDirectional && type != LightType::ePoint))
        return;
    Handle<D3DMesh> hMesh{String(type == LightType::eDirectional ? "light_directional.d3dmesh" : "light_point.d3dmesh")};
    D3DMesh *mesh = hMesh.GetObject();
    if (!mesh)
        return;

    RenderDevice::SetRenderState(D3DRS_CLIPPING, 1);
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 1);
    RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, 1);
    RenderDevice::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    if (RenderDevice::mpDevice)
        for (Windows::DWORD stage = 0; stage < 3; ++stage)
            RenderDevice::mpDevice->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    RenderDevice::SetIndices(mesh->GetIndexBuffer());
    RenderDevice::SetStreamSource(0, mesh->GetVertexBuffer(0));
    // Stream 2 is bound only when the mesh has normals.
    if (D3DVertexBuffer *normals = mesh->GetVertexBuffer(D3DMesh::eSlot_Normal))
        RenderDevice::SetStreamSource(2, normals);

    const Transform &world = node->GetWorldTransform();
    D3DPixelShader *simple = D3DPixelShader::FindShader("Simple");
    for (int32_t i = 0; i < mesh->mTriangleSets.mSize; ++i) {
        D3DMesh::TriangleSet &set = mesh->mTriangleSets.mpStorage[i];
        RenderDevice::SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        RenderDevice::SetWorldTransform(world.mTrans, world.mRot, kMarkerScale);
        if (!set.mpVertexShader)
            continue;
        RenderDevice::SetVertexShader(set.mpVertexShader);
        // The marker shows the light's colour: it stays on the shared mesh.
        set.mbSelfIlluminated = true;
        set.mAmbientColor = mpLight->mColor;
        set.mpVertexShader->Apply(mpAgent, set, false);
        if (simple) {
            simple->Apply(set);
            // A set without a diffuse texture in the list binds none.
            const int32_t index = set.mTextureIndex;
            Handle<D3DTexture> texture;
            if (index >= 0 && index < mesh->mTextureList.mSize)
                texture = mesh->mTextureList.mpStorage[index];
            RenderDevice::SetTexture(simple->GetDiffuseStage(), texture.GetObject());
        }
        set.DrawPrimitives();
    }

    const Color &color = mpLight->mColor;
    // The arrow is drawn in the current transforms, so it uses the world transform the loop set
    // last. The sphere takes a world position and only queues its lines, 4 x 10^2 = 400 of them,
    // for the next DrawLines.
    if (type == LightType::eDirectional)
        RenderDevice::DrawArrow(color);
    else
        RenderDevice::DrawWireSphere(Sphere(world.mTrans.x, world.mTrans.y, world.mTrans.z, mpLight->mMaxDistance),
                                     Color(color.r, color.g, color.b, 0.25f), 10);
    mbDrawPending = false;
    // Unbinds both streams so that a later draw doesn't read the marker's buffers.
    RenderDevice::SetStreamSource(0, nullptr);
    RenderDevice::SetStreamSource(2, nullptr);
}

MetaClassDescription *RenderObject_Light::InternalGetMetaClassDescription() {
    using R = RenderObject_Light;
    return MetaHelpers::Register<R>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<R>(&R::mpAgent));
    });
}
