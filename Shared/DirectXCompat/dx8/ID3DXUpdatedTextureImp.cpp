/*
 * Lets a texture be rewritten while the GPU still reads its earlier contents, by cycling writes
 * and draws through separate standard textures. A lock goes through GetSurfaceLevel to
 * ChooseWriteBuffer, the unlock sets the changed flag, and the next doneForStage or refresh calls
 * Advance, which makes the written buffer the drawn one. Create has to run first, since the lock
 * and draw paths index the ring without testing for an empty one.
 */
#include "Shared/DirectXCompat/dx8/ID3DXUpdatedTextureImp.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"
#include "Shared/WindowsCompat/LaunchClock.h"

namespace Tovik {

ID3DXUpdatedTextureImp::~ID3DXUpdatedTextureImp() {
    for (UpdatedTextureBuffer &buffer : mRing) {
        buffer.fence.reset();
        // A caller may still hold the surface, so its link back to this object is cut before the
        // buffer goes.
        if (IDirect3DSurfaceImp *surface = buffer.texture->LevelZeroSurface())
            if (surface->OwnerTexture() == this)
                surface->Orphan();
        delete buffer.texture;
    }
    mRing.clear();
    // The surface belonged to a buffer texture.
    mSurface = nullptr;
    // The GL object was the buffers'; they deleted it.
    mName = 0;
}

void ID3DXUpdatedTextureImp::Create(IDirect3DDeviceImp *device, const TextureCreateParams &params) {
    SetDevice(device);
    mParams = params;
    // One level: each buffer is rewritten whole.
    mParams.MipLevels = 1;
    mDesc.Width = params.Width;
    mDesc.Height = params.Height;
    mDesc.Format = params.Format;
    const size_t index = AddBuffer();
    mCurrent = mWrite = static_cast<uint32_t>(index);
    CopyGLObjectOf(*mRing[index].texture);
}

// The ring grows only at the end, so a failing InitEmpty leaves it as it was.
size_t ID3DXUpdatedTextureImp::AddBuffer() {
    UpdatedTextureBuffer buffer;
    auto *texture = new ID3DXStandardTextureImp;
    try {
        texture->InitEmpty(mDevice, mParams);
    } catch (...) {
        delete texture;
        throw;
    }
    buffer.texture = texture;
    buffer.fence = std::make_unique<FenceTracker>();
    mDevice->PushState();
    mDevice->SetTexture(0, texture);
    mDevice->PopState();
    buffer.fence->SetObject(GL_TEXTURE, texture->GLName());
    buffer.fence->MarkLoaded(mDevice->Context());
    mDesc = texture->Description();
    mRing.push_back(std::move(buffer));
    return mRing.size() - 1;
}

void ID3DXUpdatedTextureImp::MarkChanged() {
    mChanged = true;
    if (mWrite < mRing.size())
        mRing[mWrite].texture->MarkDirty();
}

// Swaps once per change: after buffer 2 of 3 is written it becomes current and writing moves on to
// 0. Further binds only renew the time of use.
void ID3DXUpdatedTextureImp::Advance() {
    if (mChanged) {
        mChanged = false;
        mCurrent = mWrite;
        mWrite = mWrite + 1 < mRing.size() ? mWrite + 1 : 0;
    }
    mRing[mCurrent].lastUse = Windows::timeGetTime();
}

// Starts at mWrite and skips buffers whose fence is still pending. After a full circle it adds a
// buffer while there are fewer than three, else waits for the least recently used: with last uses
// 50, 20 and 35 that is buffer 1.
bool ID3DXUpdatedTextureImp::ChooseWriteBuffer() {
    const uint32_t start = mWrite;
    uint32_t oldestTime = 0xFFFFFFFFu;
    uint32_t oldest = start;
    while (!mRing[mWrite].fence->Test()) {
        if (mRing[mWrite].lastUse < oldestTime) {
            oldestTime = mRing[mWrite].lastUse;
            oldest = mWrite;
        }
        mWrite = mWrite + 1 < mRing.size() ? mWrite + 1 : 0;
        if (mWrite == start) {
            if (mRing.size() < kMostBuffers) {
                mWrite = static_cast<uint32_t>(AddBuffer());
            } else {
                mWrite = oldest;
                mRing[mWrite].fence->Finish();
            }
            break;
        }
    }
    return mWrite != mCurrent;
}

Windows::HRESULT ID3DXUpdatedTextureImp::GetSurfaceLevel(Windows::UINT level, Windows::IDirect3DSurface8 **surface) {
    ChooseWriteBuffer();
    ID3DXStandardTextureImp *texture = mRing[mWrite].texture;
    const Windows::HRESULT result = texture->GetSurfaceLevel(level, surface);
    mSurface = texture->LevelZeroSurface();
    // The unlock has to reach this object and not the buffer texture, or no swap would follow.
    if (result == 0 && mSurface)
        mSurface->SetOwnerTexture(this);
    return result;
}

Windows::HRESULT ID3DXUpdatedTextureImp::UnlockRect(Windows::UINT level) {
    MarkChanged();
    return ID3DXTextureImp::UnlockRect(level);
}

void ID3DXUpdatedTextureImp::doneForStage(const SamplerState &state, int32_t stage, bool force) {
    Advance();
    mRing[mCurrent].texture->doneForStage(state, stage, force);
}

void ID3DXUpdatedTextureImp::upload(const GLContextRef &context) {
    refresh(context);
}

void ID3DXUpdatedTextureImp::refresh(const GLContextRef &context) {
    Advance();
    UpdatedTextureBuffer &buffer = mRing[mCurrent];
    buffer.texture->BindInContext(context);
    buffer.texture->refresh(context);
    buffer.fence->MarkLoaded(context);
    buffer.fence->MarkInUse(context);
    // The GL object differs after a swap, so the copy held here is renewed.
    CopyGLObjectOf(*buffer.texture);
}

} // namespace Tovik
