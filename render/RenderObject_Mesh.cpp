/*
 * Draws an agent's mesh and keeps the per-object state that the mesh itself can't hold. Property
 * callbacks registered in Init feed the setters, and SetD3DMesh builds one texture instance for
 * each texture of the mesh. Overrides, lighting groups and texture animation all change those
 * instances, and Render reads them for each triangle set. Animation reaches the object through
 * MeshAnimationHooks, which Initialize fills and Shutdown empties. Instances and the mesh's
 * texture list share their indices, so a new mesh means new instances and no old animation
 * entries.
 */
#include "render/RenderObject_Mesh.h"

#include <cmath>

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/MeshAnimationHooks.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "chore/PlaybackController.h"
#include "core/PerfCounter.h"
#include "meta/MetaHelpers.h"
#include "render/D3DIndexBuffer.h"
#include "render/D3DPixelShader.h"
#include "render/D3DShader.h"
#include "render/D3DTexture.h"
#include "render/D3DVertexBuffer.h"
#include "render/RenderDevice.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

using namespace Windows;

namespace {

// Device values the drawing sets.
constexpr DWORD kStageTexCoordIndex = 11; // D3DTSS_TEXCOORDINDEX
// Each bone matrix takes four registers from here: palette entry 2 occupies 24 + 4 * 2 = 32 to 35.
constexpr int32_t kBoneRegister = 24;
constexpr int32_t kTextureTransformRegister = 4;

// The position of a name is stored as the entry's mParameter and later switched on by Parameter,
// so this order must match the parameter enum. "Rotate", at index 4, is reached through the
// default case there.
const char *const kParameterNames[] = {"Move U", "Move V", "Scale U", "Scale V", "Rotate"};

// Counters of the mesh drawing; nothing records into them.
PerfCounter gSetStateCounter("Set State");
PerfCounter gSetPaletteCounter("Set Palette");
PerfCounter gSetDiffuseTextureCounter("Set Diffuse Texture");

D3DXQUATERNION ToD3DX(const Quaternion &q) { return D3DXQUATERNION{q.x, q.y, q.z, q.w}; }

// D3DX matrices are laid out for row vectors, while a vertex shader takes the dot product of the
// vertex with each constant register. Transposing puts one matrix column in each of the four
// registers.
void WriteTransposed(int32_t reg, const D3DXMATRIX &matrix) {
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &matrix);
    RenderDevice::SetVertexShaderConstant(reg, &transposed, 4);
}

// An identity matrix equals its transpose, so it can be sent as it is.
void WriteIdentity(int32_t reg) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    RenderDevice::SetVertexShaderConstant(reg, &identity, 4);
}

float &Parameter(RenderObject_Mesh::TextureInstance &instance, int32_t parameter) {
    switch (parameter) {
    case RenderObject_Mesh::eMoveU:
        return instance.mXlateU;
    case RenderObject_Mesh::eMoveV:
        return instance.mXlateV;
    case RenderObject_Mesh::eScaleU:
        return instance.mScaleU;
    case RenderObject_Mesh::eScaleV:
        return instance.mScaleV;
    default:
        return instance.mRotate;
    }
}

// The animation manager's route, through its seam.
void *FindMesh(Node *node) { return node ? node->GetObjData<RenderObject_Mesh>(String(), false) : nullptr; }
// The hooks pass the object as void*. The cast back is valid only for a pointer that came from
// FindMesh, which converts from exactly this class.
void AddValue(void *mesh, PlaybackController *controller, AnimationValueInterfaceBase *value) {
    static_cast<RenderObject_Mesh *>(mesh)->AddTextureAnimationValue(Ptr<PlaybackController>(controller), value);
}
void RemoveValues(void *mesh, PlaybackController *controller) {
    static_cast<RenderObject_Mesh *>(mesh)->RemoveTextureAnimationValues(controller);
}
void ApplyValues(void *mesh) { static_cast<RenderObject_Mesh *>(mesh)->ApplyTextureAnimationValues(); }

} // namespace

RenderObject_Mesh::RenderObject_Mesh(Ptr<Scene> scene) : RenderObjectInterface(scene) {}

// The property set holds callbacks bound to this object, so they are removed before its members
// go. The base destructor runs afterwards and takes the object out of the scene's render list.
RenderObject_Mesh::~RenderObject_Mesh() {
    ClearTextureAnimations();
    if (mpAgent)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    while (mTextureInstances.mSize > 0)
        mTextureInstances.RemoveElement(mTextureInstances.mSize - 1);
    mhD3DMesh.ClearHandle();
}

void RenderObject_Mesh::Init(Ptr<Agent> agent) {
    // The agent must be stored before the callbacks run, because SetD3DMesh reads mpAgent to find
    // the skeleton.
    RenderObjectInterface::Init(agent);
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    if (props) {
        props->AddCallback<Handle<D3DMesh>>("D3D Mesh", this, &RenderObject_Mesh::SetD3DMesh);
        props->AddCallback<d_bool>("Camera Facing", this, &RenderObject_Mesh::SetCameraFacing);
        props->AddCallback<float>("Render Global Scale", this, &RenderObject_Mesh::SetGlobalScale);
        props->AddCallback<Vector3>("Render Axis Scale", this, &RenderObject_Mesh::SetAxisScale);
        props->AddCallback<int>("Render Layer", this, &RenderObject_Mesh::SetLayer);
        props->AddCallback<d_bool>("Render Depth Test", this, &RenderObject_Mesh::SetZTest);
        props->AddCallback<String>("Render Vertex Shader", this, &RenderObject_Mesh::SetVertexShaderName);
        props->AddCallback<String>("Render Pixel Shader", this, &RenderObject_Mesh::SetPixelShaderName);
        props->AddCallback<Map<String, String>>("Render Texture Overrides", this,
                                                &RenderObject_Mesh::SetTextureOverrides);
        props->AddCallback<Map<String, String>>("Render Lighting Groups", this, &RenderObject_Mesh::SetLightingGroups);
        props->AddCallback<d_bool>("Show Normals", this, &RenderObject_Mesh::SetShowNormals);
        props->AddCallback<d_bool>("Show Tangent Normals", this, &RenderObject_Mesh::SetShowTangents);
        // Pushes the present values of the keys through the setters, so the object starts in line
        // with its properties instead of waiting for the first change.
        props->CallAllCallbacks(this);
    }
    D3DMesh *mesh = mhD3DMesh.GetObject();
    Node *node = agent ? agent->GetNode() : nullptr;
    // Covers a mesh that was set before there was an agent: SetD3DMesh could not reach a skeleton
    // then, and it returns early when the same mesh is set again.
    if (mesh && mesh->mbDeformable && node)
        if (SkeletonInstance *skeleton = node->GetObjData<SkeletonInstance>(String(), false))
            mesh->ResolveBonePalettes(skeleton->mhSkeleton);
}

// ---------------------------------------------------------------------------------------------
// Key setters

void RenderObject_Mesh::SetD3DMesh(Handle<D3DMesh> &mesh) {
    // Setting the same mesh again changes nothing, which keeps the overrides, lighting groups and
    // animation entries already on the instances.
    if (mesh.GetObject() == mhD3DMesh.GetObject())
        return;
    mhD3DMesh = mesh;
    // Animation entries name instances of the old mesh: they go with them.
    ClearTextureAnimations();
    while (mTextureInstances.mSize > 0)
        mTextureInstances.RemoveElement(mTextureInstances.mSize - 1);
    D3DMesh *loaded = mhD3DMesh.GetObject();
    if (!loaded)
        return;
    mTextureInstances.Resize(loaded->mTextureList.mSize);
    // Instance i belongs to texture i of the mesh. Render relies on this when it uses a set's
    // mTextureIndex to pick an instance, and SetLightingGroups when it walks both lists together.
    for (int32_t i = 0; i < loaded->mTextureList.mSize; ++i)
        mTextureInstances.Push_Back().mhTexture = loaded->mTextureList.mpStorage[i];
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    if (loaded->mbDeformable && node)
        if (SkeletonInstance *skeleton = node->GetObjData<SkeletonInstance>(String(), false))
            loaded->ResolveBonePalettes(skeleton->mhSkeleton);
}

// Groups are looked up by the mesh's own texture, not by the instance's present one, so an
// overridden texture keeps the group of the texture it replaced.
void RenderObject_Mesh::SetLightingGroups(const Map<String, String> &groups) {
    D3DMesh *mesh = mhD3DMesh.GetObject();
    if (!mesh)
        return;
    for (int32_t i = 0; i < mTextureInstances.mSize && i < mesh->mTextureList.mSize; ++i) {
        TextureInstance &instance = mTextureInstances.mpStorage[i];
        // Starting from the default drops a group left by an earlier map that named this texture
        // when the new map doesn't.
        instance.mLightingGroup = "default";
        const auto found = groups.find(mesh->mTextureList.mpStorage[i]);
        if (found != groups.end())
            instance.mLightingGroup = found->second;
    }
}

// Works on the instances that SetD3DMesh built, so it has no effect while there is no mesh. The
// mesh's own texture list stays untouched, and other objects with the same mesh keep their
// textures.
void RenderObject_Mesh::SetTextureOverrides(const Map<String, String> &overrides) {
    for (const auto &[replaced, replacement] : overrides) {
        Handle<D3DTexture> texture;
        texture = replacement;
        // A replacement that can't be loaded is passed over, and the instance keeps the texture it
        // has.
        if (!texture.GetObject())
            continue;
        for (int32_t i = 0; i < mTextureInstances.mSize; ++i) {
            TextureInstance &instance = mTextureInstances.mpStorage[i];
            // The match is on the name of the texture the instance holds now. One that was already
            // replaced is therefore found under its replacement's name. Only the first match
            // changes for each map entry.
            if (instance.mhTexture.GetObjectName() == replaced) {
                instance.mhTexture = texture;
                break;
            }
        }
    }
}

void RenderObject_Mesh::SetVertexShaderName(const String &name) {
    // The prototype's default is an empty name, which leaves the mesh with its own shaders. A name
    // that is given goes to the mesh itself and not to this object.
    if (name.empty())
        return;
    if (D3DMesh *mesh = mhD3DMesh.GetObject())
        mesh->SetVertexShader(name);
}

// ---------------------------------------------------------------------------------------------
// Texture animation

RenderObject_Mesh::TextureInstance *RenderObject_Mesh::FindTextureInstance(const Handle<D3DTexture> &texture) {
    const D3DTexture *wanted = texture.GetObject();
    for (int32_t i = 0; i < mTextureInstances.mSize; ++i)
        if (mTextureInstances.mpStorage[i].mhTexture.GetObject() == wanted)
            return &mTextureInstances.mpStorage[i];
    return nullptr;
}

void RenderObject_Mesh::AddTextureAnimationValue(Ptr<PlaybackController> controller,
                                                 AnimationValueInterfaceBase *value) {
    if (!controller || !value)
        return;
    const String &name = value->mName;
    // The value's name carries both the texture and the parameter, split at the last colon:
    // "face.d3dtx:Move U" gives "face.d3dtx" and "Move U", which is parameter 0. A name without a
    // colon is used for both parts.
    const size_t colon = name.rfind(':');
    const String textureName = colon == String::npos ? name : String(name.substr(0, colon));
    const String parameterName = colon == String::npos ? name : String(name.substr(colon + 1));
    Handle<D3DTexture> texture;
    texture = textureName;
    TextureInstance *instance = FindTextureInstance(texture);
    if (!instance)
        return;
    int32_t parameter = -1;
    for (int32_t p = 0; p < 5 && parameter < 0; ++p)
        if (parameterName == kParameterNames[p])
            parameter = p;
    // Both the texture and the parameter must be known before an entry is made, so a value meant
    // for something else is dropped without a trace.
    if (parameter < 0)
        return;
    auto *entry = new TextureAnimationEntry;
    entry->mParameter = parameter;
    // An index is kept rather than the pointer, since it can be checked against the array's size
    // when the value is applied. The entry belongs to mTextureAnimations and is deleted by
    // RemoveTextureAnimationValues or ClearTextureAnimations. Neither of them deletes the
    // animation value.
    entry->mTextureInstance = static_cast<int32_t>(instance - mTextureInstances.mpStorage);
    entry->mpController = controller;
    entry->mpValue = value;
    mTextureAnimations.AddTail(entry);
}

void RenderObject_Mesh::ApplyTextureAnimationValues() {
    MetaClassDescription *floatClass = MetaClassDescription_Typed<float>::GetMetaClassDescription();
    for (TextureAnimationEntry *entry = mTextureAnimations.mpHead; entry; entry = entry->mpNext) {
        if (entry->mTextureInstance < 0 || entry->mTextureInstance >= mTextureInstances.mSize)
            continue;
        PlaybackController *controller = entry->mpController;
        AnimationValueInterfaceBase *value = entry->mpValue;
        // The class check protects the cast below, which reads the computed value as a float.
        // Entries of inactive controllers stay in the list and leave their field as it was.
        if (!controller || !value || !controller->GetActive() || value->GetValueClassDescription() != floatClass)
            continue;
        value->ComputeValue(controller->GetTime());
        const void *computed = value->GetValue();
        if (!computed)
            continue;
        const float animated = *static_cast<const float *>(computed);
        const float weight = value->GetContribution() * controller->GetContribution();
        float &field = Parameter(mTextureInstances.mpStorage[entry->mTextureInstance], entry->mParameter);
        // Blends from the field's present value towards the animated one. With the field at 2, an
        // animated value of 4 and a weight of 0.25, the result is 2 + 0.25 * 2 = 2.5. Entries for
        // the same field build on each other in list order, and the field isn't reset between
        // calls. A weight of practically 1 takes the animated value exactly, without rounding.
        field = weight > 0.999999f ? animated : field + weight * (animated - field);
    }
}

void RenderObject_Mesh::RemoveTextureAnimationValues(PlaybackController *controller) {
    TextureAnimationEntry *next = nullptr;
    for (TextureAnimationEntry *entry = mTextureAnimations.mpHead; entry; entry = next) {
        // The successor is read first because the entry may be deleted in this step. One
        // controller can own several entries, so the walk goes on to the end.
        next = entry->mpNext;
        if (entry->mpController.get() == controller) {
            mTextureAnimations.Remove(entry);
            delete entry;
        }
    }
}

void RenderObject_Mesh::ClearTextureAnimations() {
    while (TextureAnimationEntry *entry = mTextureAnimations.mpHead) {
        mTextureAnimations.Remove(entry);
        delete entry;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void RenderObject_Mesh::SetBoneMatrices(D3DMesh &mesh, int32_t palette, SkeletonInstance *instance) {
    const Skeleton *skeleton = instance ? instance->mhSkeleton.GetObject() : nullptr;
    Node *agentNode = mpAgent ? mpAgent->GetNode() : nullptr;
    // Without a skeleton or a node each bone register still gets a defined matrix. Identity leaves
    // the vertices where the mesh has them, instead of using bones left by an earlier draw.
    if (!instance || !skeleton || !agentNode) {
        for (int32_t k = 0; k < D3DMesh::kMaxPaletteEntries; ++k)
            WriteIdentity(kBoneRegister + 4 * k);
        return;
    }
    const DCArray<D3DMesh::PaletteEntry> &entries = mesh.mBonePalettes.mpStorage[palette];
    const Transform &agent = agentNode->GetWorldTransform();
    // The conjugate of a unit quaternion is its inverse, which is cheaper than a general
    // inversion.
    const Quaternion agentInverse = agent.mRot.Conjugate();
    // Loading refuses larger palettes; a mesh built in memory is held to the registers too.
    for (int32_t k = 0; k < entries.mSize && k < D3DMesh::kMaxPaletteEntries; ++k) {
        const int32_t b = entries.mpStorage[k].mSkeletonIndex;
        // An entry that names no usable bone gets identity, so the entries after it keep their
        // registers.
        if (b < 0 || b >= skeleton->mEntries.mSize || b >= instance->mNodes.mSize || !instance->mNodes.mpStorage[b].mNode) {
            WriteIdentity(kBoneRegister + 4 * k);
            continue;
        }
        const Transform &bone = instance->mNodes.mpStorage[b].mNode->GetWorldTransform();
        const Transform &rest = skeleton->mEntries.mpStorage[b].mRestXform;
        const Quaternion restInverse = rest.mRot.Conjugate();
        // The matrix takes a vertex out of the bone's rest pose, through the bone's world
        // transform, and back into the agent's space. Render's world transform then places it, so
        // the agent's own transform isn't applied twice. Without rotation, an agent at x = 10, a
        // bone at 12 and a rest position of 1.5 give (12 - 10) - 1.5 = 0.5, and a vertex at 1.5
        // lands at 2, where the bone is.
        const Quaternion rotation = agentInverse * bone.mRot * restInverse;
        const Vector3 translation = (bone.mTrans - agent.mTrans) * agentInverse +
                                    (Vector3() - rest.mTrans) * restInverse * (agentInverse * bone.mRot);
        const D3DXQUATERNION r = ToD3DX(rotation);
        const D3DXVECTOR3 t(translation.x, translation.y, translation.z);
        D3DXMATRIX matrix;
        D3DXMatrixTransformation(&matrix, nullptr, nullptr, nullptr, nullptr, &r, &t);
        WriteTransposed(kBoneRegister + 4 * k, matrix);
    }
}

void RenderObject_Mesh::Render(int32_t pass) {
    IDirect3DDevice8 *device = RenderDevice::mpDevice;
    Camera *camera = mpAgent ? mpAgent->GetViewCamera() : nullptr;
    D3DMesh *mesh = mhD3DMesh.GetObject();
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    // A draw needs a device, a view camera, a loaded mesh and a node. The check comes before any
    // state is set, so a skipped object leaves the device as it was.
    if (!device || !camera || !mesh || !mbDraw || !node)
        return;
    RenderDevice::SetCamera(camera);
    RenderDevice::SetRenderState(D3DRS_CLIPPING, 1);
    // One flag governs both depth testing and depth writing: an object drawn without the test also
    // leaves no depth behind for later ones.
    RenderDevice::SetRenderState(D3DRS_ZENABLE, mbZTest ? 1 : 0);
    RenderDevice::SetRenderState(D3DRS_ZWRITEENABLE, mbZTest ? 1 : 0);
    RenderDevice::SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTextureStageState(stage, kStageTexCoordIndex, stage);

    RenderDevice::SetIndices(mesh->GetIndexBuffer());
    // A missing buffer makes no call at all and leaves the stream as it is.
    auto bind = [](int32_t stream, D3DVertexBuffer *buffer) {
        if (buffer)
            RenderDevice::SetStreamSource(stream, buffer);
    };
    bind(0, mesh->GetVertexBuffer(D3DMesh::eSlot_Position));
    bind(1, mesh->GetVertexBuffer(D3DMesh::eSlot_TexCoord));
    bind(2, mesh->GetVertexBuffer(D3DMesh::eSlot_Normal));
    if (mesh->mbDeformable) {
        RenderDevice::SetStreamSource(3, mesh->GetVertexBuffer(D3DMesh::eSlot_BlendWeight));
        RenderDevice::SetStreamSource(4, mesh->GetVertexBuffer(D3DMesh::eSlot_BoneIndex));
    }
    // A mesh without second texture coordinates feeds its first set to stream 5 as well, so a
    // shader that reads the stream still finds data.
    bind(5, mesh->GetVertexBuffer(D3DMesh::eSlot_TexCoord2) ? mesh->GetVertexBuffer(D3DMesh::eSlot_TexCoord2)
                                                           : mesh->GetVertexBuffer(D3DMesh::eSlot_TexCoord));
    bind(6, mesh->GetAlphaBuffer());
    bind(7, mesh->GetVertexBuffer(D3DMesh::eSlot_Tangent));

    const Transform &world = node->GetWorldTransform();
    // The global scale multiplies each axis: 2 with an axis scale of (1, 0.5, 1) gives (2, 1, 2).
    const Vector3 scale(mObjectScale * mAxisScale.x, mObjectScale * mAxisScale.y, mObjectScale * mAxisScale.z);
    Quaternion rotation = world.mRot;
    // A camera-facing object ignores its node's rotation. It takes the camera's, combined with a
    // half turn so that it looks back at the camera instead of along with it. Position and scale
    // stay its own.
    if (mbCameraFacing) {
        Node *cameraNode = camera->mpAgent ? camera->mpAgent->GetNode() : nullptr;
        Quaternion halfTurn(0.0f, 1.0f, 0.0f, 0.0f);
        halfTurn.Normalize();
        rotation = (cameraNode ? cameraNode->GetWorldTransform().mRot : Quaternion()) * halfTurn;
    }

    // Consecutive sets often share a palette, so the bone registers are rewritten only when the
    // index changes. Starting at -1, which is no valid index, makes the first deformable set load
    // its own.
    int32_t lastPalette = -1;
    SkeletonInstance *skeleton = nullptr;
    bool skeletonLooked = false;
    for (int32_t s = 0; s < mesh->mTriangleSets.mSize; ++s) {
        D3DMesh::TriangleSet &set = mesh->mTriangleSets.mpStorage[s];
        // Sets of alpha mode 1 draw in pass 1 and the others in pass 0. For mode 3 both sides are
        // false in pass 0, so it draws; in pass 1 they differ and it is skipped.
        if ((set.GetAlphaMode() == 1) != (pass == 1))
            continue;
        // A set whose index is outside the list has no instance. It is still drawn, with no
        // texture bound and without a lighting group from this object.
        TextureInstance *instance = set.mTextureIndex >= 0 && set.mTextureIndex < mTextureInstances.mSize
                                        ? &mTextureInstances.mpStorage[set.mTextureIndex]
                                        : nullptr;
        if (instance && instance->mbHidden)
            continue;
        // A set without a vertex shader has nothing to draw it with.
        if (!set.mpVertexShader)
            continue;
        if (mesh->mbDeformable && set.mBonePaletteIndex >= 0 && set.mBonePaletteIndex < mesh->mBonePalettes.mSize &&
            set.mBonePaletteIndex != lastPalette) {
            // The skeleton is searched for only once a set needs bones. One that is found serves
            // the rest of the draw, while a failed search is repeated at the next palette change.
            if (!skeletonLooked) {
                skeleton = node->GetObjData<SkeletonInstance>(String(), false);
                skeletonLooked = skeleton != nullptr;
            }
            SetBoneMatrices(*mesh, set.mBonePaletteIndex, skeleton);
            lastPalette = set.mBonePaletteIndex;
        }
        RenderDevice::SetRenderState(D3DRS_CULLMODE, set.mbDoubleSided ? D3DCULL_NONE : D3DCULL_CW);
        RenderDevice::SetWorldTransform(world.mTrans, rotation, scale);
        // The set belongs to the mesh while the group belongs to this object, so it is copied in
        // at each draw, before the shaders are applied to the set.
        if (instance)
            set.mLightingGroup = instance->mLightingGroup;
        bind(6, mesh->GetAlphaBuffer());

        D3DPixelShader *pixelShader = set.mpPixelShader;
        // The fallback is applied here because the later Apply runs only for a set's own pixel
        // shader. Either way the local pointer tells which stage takes the diffuse texture.
        if (!pixelShader) {
            pixelShader = D3DPixelShader::FindShader(String("Simple"));
            if (pixelShader)
                pixelShader->Apply(set);
        }
        const int32_t stage = pixelShader ? pixelShader->GetDiffuseStage() : 0;
        // The set's own map only decides whether it is textured. The texture that gets bound comes
        // from the instance, which is how an override shows up.
        if (set.mhDiffuseMap.GetObject()) {
            D3DTexture *texture = instance ? instance->mhTexture.GetObject() : nullptr;
            RenderDevice::SetTexture(stage, texture);
            const bool filtered = texture && texture->mbIsFiltered;
            const bool mipMapped = texture && texture->mbIsMipMapped;
            // An unfiltered texture is sampled by nearest point, and one without mip levels has
            // mip filtering switched off.
            RenderDevice::SetTextureStageState(stage, D3DTSS_MINFILTER,
                                               filtered ? RenderDevice::mMinFilter : D3DTEXF_POINT);
            RenderDevice::SetTextureStageState(stage, D3DTSS_MAGFILTER,
                                               filtered ? RenderDevice::mMagFilter : D3DTEXF_POINT);
            RenderDevice::SetTextureStageState(stage, D3DTSS_MIPFILTER,
                                               mipMapped ? D3DTEXF_LINEAR : D3DTEXF_NONE);
            RenderDevice::SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
            RenderDevice::SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
            const TextureInstance plain;
            const TextureInstance &uv = instance ? *instance : plain;
            D3DXQUATERNION spin;
            // mRotate is in degrees: the factor is pi / 180, and a quaternion holds half the
            // angle. For 90 degrees half is about 0.785, so the sine and cosine are both about
            // 0.707.
            const float half = uv.mRotate * 0.017453292f * 0.5f;
            spin.z = std::sin(half);
            spin.w = std::cos(half);
            D3DXQuaternionNormalize(&spin, &spin);
            const D3DXVECTOR3 scaling(uv.mScaleU, uv.mScaleV, 1.0f);
            const D3DXVECTOR3 move(uv.mXlateU, uv.mXlateV, 0.0f);
            D3DXMATRIX matrix;
            // Scales first, then rotates, then moves. No centre is given, so scaling and rotation
            // work about the texture's origin and not its middle. The result fills registers 4 to
            // 7.
            D3DXMatrixTransformation(&matrix, nullptr, nullptr, &scaling, nullptr, &spin, &move);
            WriteTransposed(kTextureTransformRegister, matrix);
        } else {
            // Clears the stage, which would otherwise keep the texture of the set drawn before.
            RenderDevice::SetTexture(stage, nullptr);
        }
        RenderDevice::SetVertexShader(set.mpVertexShader);
        set.mpVertexShader->Apply(mpAgent, set, instance && instance->mbMarkLights);
        if (set.mpPixelShader)
            set.mpPixelShader->Apply(set);

        set.DrawPrimitives();
    }
    // Releases all eight streams used above. Since bind skips missing buffers, the next mesh could
    // otherwise draw with this one's data.
    for (int32_t stream = 0; stream < 8; ++stream)
        RenderDevice::SetStreamSource(stream, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The module

void RenderObject_Mesh::SetupAgent(Ptr<Agent> &agent) {
    // Only agents that inherit from the renderable prototype get a mesh object. The step does
    // nothing for the others.
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Renderable)))
        return;
    Node *node = agent->GetNode();
    if (!node)
        return;
    // The constructor already puts the object in the scene's render list. Init then reads the
    // properties, and the node data entry is what FindMesh later looks for.
    auto *object = new RenderObject_Mesh(Ptr<Scene>(agent->GetScene()));
    object->Init(agent);
    node->AddObjData(object, String());
}

// Writes the default value of each key that Init listens to. Names and value types must agree with
// the callbacks there, so a new key has to be added in both places.
void RenderObject_Mesh::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue("D3D Mesh", Handle<D3DMesh>());
    set.SetKeyValue("Camera Facing", d_bool(false));
    set.SetKeyValue("Render Global Scale", 1.0f);
    set.SetKeyValue("Render Axis Scale", Vector3(1.0f, 1.0f, 1.0f));
    set.SetKeyValue("Render Layer", 0);
    set.SetKeyValue("Render Depth Test", d_bool(true));
    set.SetKeyValue("Render Vertex Shader", String());
    set.SetKeyValue("Render Pixel Shader", String());
    set.SetKeyValue("Render Texture Overrides", Map<String, String>());
    set.SetKeyValue("Render Lighting Groups", Map<String, String>());
    set.SetKeyValue("Show Normals", d_bool(false));
    set.SetKeyValue("Show Tangent Normals", d_bool(false));
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Renderable), set);
}

void RenderObject_Mesh::Initialize() {
    AgentModules::SetSetupStep(AgentModules::eSetup_Renderable, &RenderObject_Mesh::SetupAgent);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Renderable, &RenderObject_Mesh::CreateModuleProperties);
    MeshAnimationHooks &hooks = MeshAnimationHooks::Get();
    hooks.findMesh = &FindMesh;
    hooks.addTextureAnimationValue = &AddValue;
    hooks.removeTextureAnimationValues = &RemoveValues;
    hooks.applyTextureAnimationValues = &ApplyValues;
    // Property sets find the classes of their values by name among the descriptions built.
    MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<D3DMesh>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, String>>::GetMetaClassDescription();
}

// Takes back what Initialize registered: the set-up step, the prototype writer and the hooks,
// which return to their default state.
void RenderObject_Mesh::Shutdown() {
    AgentModules::SetSetupStep(AgentModules::eSetup_Renderable, nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Renderable, nullptr);
    MeshAnimationHooks::Get() = MeshAnimationHooks();
}

// ---------------------------------------------------------------------------------------------
// Reflection

MetaClassDescription *RenderObject_Mesh::InternalGetMetaClassDescription() {
    using R = RenderObject_Mesh;
    // Describes the agent, the mesh, the draw switch and the two scales. Layer, depth test and
    // texture instances aren't among the described members.
    return MetaHelpers::Register<R>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<Handle<D3DMesh>> mesh;
        static MetaHelpers::MemberStorage<d_bool> draw;
        static MetaHelpers::MemberStorage<float> scale;
        static MetaHelpers::MemberStorage<Vector3> axis;
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<R>(&R::mpAgent));
        MetaHelpers::AddMember(description, mesh, "mhD3DMesh", MetaHelpers::MemberOffset<R>(&R::mhD3DMesh));
        MetaHelpers::AddMember(description, draw, "mbDraw", MetaHelpers::MemberOffset<R>(&R::mbDraw));
        MetaHelpers::AddMember(description, scale, "mObjectScale", MetaHelpers::MemberOffset<R>(&R::mObjectScale));
        MetaHelpers::AddMember(description, axis, "mAxisScale", MetaHelpers::MemberOffset<R>(&R::mAxisScale));
    });
}

MetaClassDescription *RenderObject_Mesh::TextureInstance::InternalGetMetaClassDescription() {
    using T = TextureInstance;
    // Covers the lighting group and the five values that texture animation can change. The texture
    // handle and the flags for hiding and marking lights are left out.
    return MetaHelpers::Register<T>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> group;
        static MetaHelpers::MemberStorage<float> moveU, moveV, scaleU, scaleV, rotate;
        MetaHelpers::AddMember(description, group, "mLightingGroup", MetaHelpers::MemberOffset<T>(&T::mLightingGroup));
        MetaHelpers::AddMember(description, moveU, "mXlateU", MetaHelpers::MemberOffset<T>(&T::mXlateU));
        MetaHelpers::AddMember(description, moveV, "mXlateV", MetaHelpers::MemberOffset<T>(&T::mXlateV));
        MetaHelpers::AddMember(description, scaleU, "mScaleU", MetaHelpers::MemberOffset<T>(&T::mScaleU));
        MetaHelpers::AddMember(description, scaleV, "mScaleV", MetaHelpers::MemberOffset<T>(&T::mScaleV));
        MetaHelpers::AddMember(description, rotate, "mRotate", MetaHelpers::MemberOffset<T>(&T::mRotate));
    });
}
