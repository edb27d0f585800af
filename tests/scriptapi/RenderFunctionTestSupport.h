#pragma once
// What the shader, light-group, texture, mesh and authoring-tool function tests share: the component
// fixture with a headless Direct3D device (its GL calls answered by a trace) as the render device's,
// the renderable module, and an open room holding a "Statue" that draws the mesh "statue.d3dmesh"
// (four vertices on the x axis and at (0, 5, 0), two triangle sets with the textures "a.d3dtx" and
// "b.d3dtx"), a light "Lamp" and a "Plain" agent. The textures "a", "b" and "c" are in the cache.
// The process works in the scratch folder, so files named by relative paths land there.
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/Elements/ByteOrder.h"
#include "render/D3DMesh.h"
#include "render/D3DTexture.h"
#include "render/D3DVertexBuffer.h"
#include "render/RenderDevice.h"
#include "render/RenderObject_Mesh.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "tests/scene/ComponentTestSupport.h"
#include "tests/support/GLTrace.h"
#include "tests/support/WindowlessDevice.h"

class RenderFunctionTest : public ComponentTest {
protected:
    void SetUp() override {
        mTrace.integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
        mTrace.strings[GL_VERSION] = "2.1 Xyz-1.0";
        mTrace.strings[GL_EXTENSIONS] = "GL_ARB_multitexture";
        mDevice = new Tovik::IDirect3DDeviceImp;
        ASSERT_EQ(ResetWindowless(*mDevice), 0);
        RenderDevice::mpDevice = mDevice;
        mWorkingDirectory = std::filesystem::current_path();
        std::filesystem::current_path(mFolder.Path());

        RenderObject_Mesh::Initialize();
        CreateDefaultModuleProperties();
        for (const char *name : {"a.d3dtx", "b.d3dtx", "c.d3dtx"})
            AddTexture(name);
        auto *mesh = new D3DMesh;
        std::vector<float> positions = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 5, 0};
        auto *buffer = new D3DVertexBuffer;
        buffer->Create(4, 12, D3DVertexBuffer::eType_Position);
        // SetData takes the file's form: little-endian floats.
        ByteOrder::SwapElements(positions.data(), sizeof(float), positions.size());
        ASSERT_TRUE(buffer->SetData(positions.data(), static_cast<int32_t>(positions.size() * sizeof(float))));
        mesh->SetVertexBuffer(D3DMesh::eSlot_Position, buffer);
        for (const char *texture : {"a.d3dtx", "b.d3dtx"})
            mesh->mTriangleSets.Push_Back().mhDiffuseMap = Handle<D3DTexture>(String(texture));
        mesh->BuildTextureList();
        mManager.AddCachedObject("statue.d3dmesh", mesh, Describe<D3DMesh>());
        mMesh = mesh;

        ASSERT_TRUE(OpenRoom({{"Statue", {"module_renderable.prop"}, Vector3(0, 0, 0)},
                            {"Lamp", {"module_light.prop"}, Vector3(0, 3, 0)},
                            {"Plain", {}, Vector3(3, 0, 0)}}));
        ASSERT_NE(Scene::FindActiveScene("room.scene"), nullptr);
        SetKey("Statue", "D3D Mesh", Handle<D3DMesh>(String("statue.d3dmesh")));
        ASSERT_NE(Object(), nullptr);
        ASSERT_EQ(Object()->mTextureInstances.mSize, 2);
    }
    void TearDown() override {
        Scene::ResetGameWorld();
        Scene::UpdateAll();
        RenderObject_Mesh::Shutdown();
        mManager.PurgeCachedObjects();
        std::filesystem::current_path(mWorkingDirectory);
        RenderDevice::mpDevice = nullptr;
        mDevice->Release();
    }

    // A 4 x 4 texture in the cache under the name.
    D3DTexture *AddTexture(const char *name) {
        auto *texture = new D3DTexture;
        texture->mName = name;
        EXPECT_TRUE(texture->Create(4, 4, false, false));
        mManager.AddCachedObject(name, texture, Describe<D3DTexture>());
        return texture;
    }
    static D3DTexture *Texture(const char *name) { return Handle<D3DTexture>(String(name)).GetObject(); }

    static RenderObject_Mesh *Object() { return Component<RenderObject_Mesh>("Statue"); }
    static RenderObject_Mesh::TextureInstance &Instance(int32_t index) {
        return Object()->mTextureInstances.mpStorage[index];
    }
    // The mesh's alpha values, in vertex order; empty before the buffer exists.
    std::vector<float> Alphas() const {
        std::vector<float> values;
        D3DVertexBuffer *alpha = mMesh->GetAlphaBuffer();
        if (!alpha || !alpha->Lock(true))
            return values;
        for (int32_t i = 0; i < alpha->mNumVerts; ++i) {
            float value = 0.0f;
            std::memcpy(&value, alpha->mpLockedData + static_cast<size_t>(i) * 4, sizeof value);
            values.push_back(value);
        }
        alpha->Unlock();
        return values;
    }

    // The finished lines of a channel (null: no channel) since the last call.
    std::vector<std::string> Take(const char *channel) {
        const std::vector<std::string> lines = Lines(channel);
        size_t &seen = mSeen[channel ? channel : ""];
        std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(seen), lines.end());
        seen = lines.size();
        return fresh;
    }

    GLTrace mTrace;
    Tovik::IDirect3DDeviceImp *mDevice = nullptr;
    std::filesystem::path mWorkingDirectory;
    D3DMesh *mMesh = nullptr;
    std::map<std::string, size_t> mSeen;
};
