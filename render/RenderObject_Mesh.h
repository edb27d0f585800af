#pragma once
// The render object of the renderable agent module: it draws one agent's mesh. The mesh is shared;
// what is per agent lives here: the object scale, camera facing and depth test, one texture
// instance per texture of the mesh (the texture actually bound, a hide flag, the lighting group and
// a texture-coordinate transform) and the texture animation entries through which playing
// animations drive those transforms. It is the agent node's unnamed object data.
//
// The module's prototype "module_renderable.prop" declares twelve keys, each bound to a setter
// here: "D3D Mesh", "Camera Facing", "Render Global Scale", "Render Axis Scale", "Render Layer",
// "Render Depth Test", "Render Vertex Shader", "Render Pixel Shader" (does nothing),
// "Render Texture Overrides", "Render Lighting Groups", "Show Normals", "Show Tangent Normals".
#include <cstdint>

#include "chore/PlaybackController.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Map.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "render/D3DMesh.h"
#include "render/RenderObjectInterface.h"
#include "resource/Handle.h"

class Agent;
class AnimationValueInterfaceBase;
class D3DTexture;
class Scene;
class SkeletonInstance;

class RenderObject_Mesh : public RenderObjectInterface {
public:
    class TextureInstance {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        Handle<D3DTexture> mhTexture;
        String mLightingGroup = String("default");
        d_bool mbHidden;
        d_bool mbMarkLights;
        float mXlateU = 0.0f;
        float mXlateV = 0.0f;
        float mScaleU = 1.0f;
        float mScaleV = 1.0f;
        // Degrees.
        float mRotate = 0.0f;
    };

    // The texture parameters an animation value can drive, by the name after the texture's.
    enum TextureParameter : int32_t {
        eMoveU = 0,
        eMoveV = 1,
        eScaleU = 2,
        eScaleV = 3,
        eRotate = 4,
    };

    // One animated texture parameter. It names its texture instance by index, so that a rebuilt
    // instance array leaves no entry pointing into freed storage (entries go with the mesh).
    class TextureAnimationEntry : public ListNode<TextureAnimationEntry> {
    public:
        int32_t mParameter = eMoveU;
        int32_t mTextureInstance = -1;
        Ptr<PlaybackController> mpController;
        AnimationValueInterfaceBase *mpValue = nullptr;
    };

    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    explicit RenderObject_Mesh(Ptr<Scene> scene);
    ~RenderObject_Mesh() override;

    void Render(int32_t pass) override;
    void Init(Ptr<Agent> agent) override;

    void SetGlobalScale(float scale) { mObjectScale = scale; }
    void SetAxisScale(const Vector3 &scale) { mAxisScale = scale; }
    void SetCameraFacing(d_bool on) { mbCameraFacing = on; }
    void SetZTest(d_bool on) { mbZTest = on; }
    void SetShowNormals(d_bool on) { mbShowNormals = on; }
    void SetShowTangents(d_bool on) { mbShowTangents = on; }
    void SetD3DMesh(Handle<D3DMesh> &mesh);
    void SetLightingGroups(const Map<String, String> &groups);
    void SetTextureOverrides(const Map<String, String> &overrides);
    void SetVertexShaderName(const String &name);
    void SetPixelShaderName(const String &) {}
    void SetLayer(int32_t layer) { SetRenderLayer(layer); }

    // The first instance showing the same loaded texture as the handle (both absent matches too).
    TextureInstance *FindTextureInstance(const Handle<D3DTexture> &texture);
    void AddTextureAnimationValue(Ptr<PlaybackController> controller, AnimationValueInterfaceBase *value);
    void ApplyTextureAnimationValues();
    void RemoveTextureAnimationValues(PlaybackController *controller);

    // The renderable step of an agent's set-up, and the prototype's writer.
    static void SetupAgent(Ptr<Agent> &agent);
    static void CreateModuleProperties();
    // Start and end of mesh drawing: the module's set-up step and prototype writer, and the
    // animation manager's route to texture animation, put in their slots and cleared again.
    static void Initialize();
    static void Shutdown();

    static MetaClassDescription *InternalGetMetaClassDescription();

    d_bool mbDraw = d_bool(true);
    d_bool mbCameraFacing;
    d_bool mbZTest;
    d_bool mbShowNormals;
    d_bool mbShowTangents;
    float mObjectScale = 1.0f;
    Vector3 mAxisScale = Vector3(1.0f, 1.0f, 1.0f);
    Handle<D3DMesh> mhD3DMesh;
    DCArray<TextureInstance> mTextureInstances;
    LinkedList<TextureAnimationEntry> mTextureAnimations;

private:
    void ClearTextureAnimations();
    // c24 onward: the palette's bone matrices, identities without a skeleton.
    void SetBoneMatrices(D3DMesh &mesh, int32_t palette, SkeletonInstance *skeleton);
};
