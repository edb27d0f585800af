#pragma once
// What the mesh tests share: the stream fixture (scratch folder, console, name table), the
// engine's resource caches (handles find their records by name), and a Direct3D device whose GL calls a trace answers,
// made the render device's device so that buffers hold data. Meshes are built in memory by small
// helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/Elements/ByteOrder.h"
#include "render/D3DIndexBuffer.h"
#include "render/D3DMesh.h"
#include "render/D3DTexture.h"
#include "render/D3DVertexBuffer.h"
#include "render/RenderDevice.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tests/meta/StreamFixture.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/GLTrace.h"
#include "tests/support/WindowlessDevice.h"

// A device that also records the indexed draws and the vertex-shader constants it is given.
class MeshRecordingDevice : public Tovik::IDirect3DDeviceImp {
public:
    struct Draw {
        Windows::UINT type, minIndex, vertexCount, startIndex, primitiveCount;
        bool operator==(const Draw &) const = default;
    };
    Windows::HRESULT DrawIndexedPrimitive(Windows::D3DPRIMITIVETYPE type, Windows::UINT minIndex,
                                          Windows::UINT vertexCount, Windows::UINT startIndex,
                                          Windows::UINT primitiveCount) override {
        draws.push_back({type, minIndex, vertexCount, startIndex, primitiveCount});
        return 0;
    }
    Windows::HRESULT SetVertexShaderConstant(Windows::DWORD reg, const void *data, Windows::DWORD count) override {
        const float *values = static_cast<const float *>(data);
        for (Windows::DWORD i = 0; i < count; ++i) {
            std::vector<float> &slot = constants[reg + i];
            slot.assign(values + 4 * i, values + 4 * i + 4);
        }
        constantWrites.push_back(reg);
        return Tovik::IDirect3DDeviceImp::SetVertexShaderConstant(reg, data, count);
    }

    std::vector<Draw> draws;
    std::map<Windows::DWORD, std::vector<float>> constants;
    std::vector<Windows::DWORD> constantWrites;
};

class MeshFixture : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        RegisterIntrinsicObjectState();
        mCaches.RegisterCaches(mManager);
        mTrace.integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
        mTrace.strings[GL_VERSION] = "2.1 Xyz-1.0";
        mTrace.strings[GL_EXTENSIONS] = "GL_ARB_multitexture";
        mDevice = new MeshRecordingDevice;
        ASSERT_EQ(ResetWindowless(*mDevice), 0);
        RenderDevice::mpDevice = mDevice;
    }
    void TearDown() override {
        RenderDevice::mpDevice = nullptr;
        mDevice->Release();
        // The shader a test drew with may be its own: the device no longer names it.
        RenderDevice::mpCurrentVertexShader = nullptr;
    }

    // A vertex buffer of one slot from raw words.
    static D3DVertexBuffer *Buffer(int32_t size, int32_t type, const std::vector<float> &values) {
        auto *buffer = new D3DVertexBuffer;
        const int32_t count = static_cast<int32_t>(values.size() * sizeof(float)) / size;
        buffer->Create(count, size, type);
        // SetData takes the file's form: little-endian floats.
        std::vector<float> stream = values;
        ByteOrder::SwapElements(stream.data(), sizeof(float), stream.size());
        buffer->SetData(stream.data(), static_cast<int32_t>(stream.size() * sizeof(float)));
        return buffer;
    }
    static D3DIndexBuffer *Indices(std::initializer_list<int32_t> indices) {
        auto *buffer = new D3DIndexBuffer;
        buffer->Create(static_cast<int32_t>(indices.size()), 101);
        buffer->Lock(false);
        int32_t at = 0;
        for (int32_t index : indices)
            buffer->SetIndex(at++, index);
        buffer->Unlock();
        return buffer;
    }
    // Positions of the given points in slot 0.
    static void Positions(D3DMesh &mesh, std::initializer_list<Vector3> points) {
        std::vector<float> values;
        for (const Vector3 &p : points)
            values.insert(values.end(), {p.x, p.y, p.z});
        mesh.SetVertexBuffer(D3DMesh::eSlot_Position, Buffer(12, D3DVertexBuffer::eType_Position, values));
    }

    TestConsole &Console() { return console; }

    ResourceCaches mCaches;
    ObjCacheMgr mManager;
    GLTrace mTrace;
    MeshRecordingDevice *mDevice = nullptr;
};
