#pragma once
// The texture whose pixels the engine rewrites while earlier frames may still draw from them: a
// ring of at most three standard textures. A lock hands out a buffer the GPU has finished with
// (waiting only when every buffer is busy); the next bind after an unlock draws from it.
#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "Shared/RenderStuff/FenceTracker.h"

#include <memory>
#include <vector>

namespace Tovik {

struct UpdatedTextureBuffer {
    ID3DXStandardTextureImp *texture = nullptr;
    std::unique_ptr<FenceTracker> fence;
    uint32_t lastUse = 0;
};

class ID3DXUpdatedTextureImp : public ID3DXTextureImp {
public:
    static constexpr size_t kMostBuffers = 3;

    ID3DXUpdatedTextureImp() = default;
    ~ID3DXUpdatedTextureImp() override;

    // The write buffer's surface; its unlock marks this texture changed.
    Windows::HRESULT GetSurfaceLevel(Windows::UINT level, Windows::IDirect3DSurface8 **surface) override;
    Windows::HRESULT UnlockRect(Windows::UINT level) override;
    void doneForStage(const SamplerState &state, int32_t stage, bool force) override;
    void upload(const GLContextRef &context) override;
    void refresh(const GLContextRef &context) override;

    // Makes the first buffer; throws for a null device or a buffer that cannot be made.
    void Create(IDirect3DDeviceImp *device, const TextureCreateParams &params);
    void MarkChanged();

    size_t BufferCount() const { return mRing.size(); }
    uint32_t CurrentIndex() const { return mCurrent; }
    uint32_t WriteIndex() const { return mWrite; }
    ID3DXStandardTextureImp *BufferTexture(size_t index) const { return mRing[index].texture; }

private:
    size_t AddBuffer();
    void Advance();
    // Picks a buffer the GPU has finished with; whether it differs from the one drawn.
    bool ChooseWriteBuffer();

    std::vector<UpdatedTextureBuffer> mRing;
    uint32_t mCurrent = 0;
    uint32_t mWrite = 0;
    bool mChanged = false;
    TextureCreateParams mParams;
};

} // namespace Tovik
