/*
 * Holds one image in process memory, hands it out through LockRect and tells the owning texture
 * when a writable lock ends. Pixels are either lent through SetPixels or allocated by the first
 * lock, and mOwnsPixels records which. The format has to be set before SetSize, which derives
 * pitch and byte size from it. The free functions use the same locks and description to copy and
 * scale between surfaces by way of 32-bit pixels, and to write an image to disk.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"

#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "Shared/DirectXCompat/dx8/ID3DXUpdatedTextureImp.h"
#include "Shared/DirectXCompat/dx8/PixelConversion.h"
#include "Shared/RenderStuff/CardSettings.h"
#include "platform/GameShell/ShellHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Tovik {
namespace {

// Advances by one block of vertex-program names for every surface made; the shell sets the block's size.
uint32_t gProgramNameCounter = 0;

// Right and bottom are exclusive: on a 64 by 64 surface {0, 0, 64, 64} passes, while an empty or
// inverted rectangle fails. The sign tests come first, so right and bottom are positive by the
// time they are cast to unsigned.
bool RectInside(const Windows::RECT &rect, const D3DSURFACE_DESC &desc) {
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<uint32_t>(rect.right) <= desc.Width && static_cast<uint32_t>(rect.bottom) <= desc.Height;
}

} // namespace

IDirect3DSurfaceImp::IDirect3DSurfaceImp(int32_t kind) : mDesc{}, mKind(kind) {
    // The counter moves before it is read: with a step of 10 the first surface gets base 10 and
    // the second 20.
    gProgramNameCounter += static_cast<uint32_t>(SurfaceSerialStep());
    mProgramNameBase = gProgramNameCounter;
}

IDirect3DSurfaceImp::~IDirect3DSurfaceImp() {
    if (mOwnsPixels)
        std::free(mPixels);
    mPixels = nullptr;
}

Windows::HRESULT IDirect3DSurfaceImp::QueryInterface(Windows::REFIID, void **) { return 0; }
Windows::ULONG IDirect3DSurfaceImp::AddRef() { return IUnknownImp::AddRef(); }
Windows::ULONG IDirect3DSurfaceImp::Release() { return IUnknownImp::Release(); }
Windows::HRESULT IDirect3DSurfaceImp::GetDevice(Windows::IDirect3DDevice8 **) { return 0; }
Windows::HRESULT IDirect3DSurfaceImp::SetPrivateData(Windows::REFGUID, const void *, Windows::DWORD, Windows::DWORD) {
    return 0;
}
Windows::HRESULT IDirect3DSurfaceImp::GetPrivateData(Windows::REFGUID, void *, Windows::DWORD *) { return 0; }
Windows::HRESULT IDirect3DSurfaceImp::FreePrivateData(Windows::REFGUID) { return 0; }
Windows::HRESULT IDirect3DSurfaceImp::GetContainer(Windows::REFIID, void **) { return 0; }

Windows::HRESULT IDirect3DSurfaceImp::GetDesc(D3DSURFACE_DESC *desc) {
    if (desc)
        *desc = mDesc;
    return 0;
}

Windows::HRESULT IDirect3DSurfaceImp::LockRect(D3DLOCKED_RECT *locked, const Windows::RECT *rect,
                                               Windows::DWORD flags) {
    if (!locked)
        return Windows::kGenericFailure;
    // Other kinds have no pixels to lock; the cleared result keeps a caller from using an old
    // address.
    if (mKind != kTextureLevel && mKind != kImage && mKind != kBackBuffer) {
        locked->Pitch = 0;
        locked->pBits = nullptr;
        return Windows::kGenericFailure;
    }
    if (rect && !RectInside(*rect, mDesc))
        return Windows::kGenericFailure;
    // UnlockRect receives no flags, so the choice is kept here. With nested locks the latest one
    // decides.
    mReadOnlyLock = (flags & D3DLOCK_READONLY) != 0;
    if (!mPixels) {
        // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32. Zero means that
        // the pitch or height is not set yet.
        const uint64_t bytes = static_cast<uint64_t>(mPitch) * mDesc.Height;
        if (bytes == 0 || bytes > 0x7FFFFFFFull)
            return Windows::kGenericFailure;
        // Zeroed, so pixels nobody has written yet read as 0.
        mPixels = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(bytes), 1));
        if (!mPixels)
            return Windows::kGenericFailure;
        mOwnsPixels = true;
    }
    locked->Pitch = static_cast<Windows::INT>(mPitch);
    locked->pBits = mPixels;
    // With a pitch of 256 and 4 bytes per pixel, left 8 and top 4 give offset 4 * 256 + 8 * 4 =
    // 1056.
    if (rect)
        locked->pBits = mPixels + static_cast<size_t>(rect->top) * mPitch +
                        static_cast<size_t>(rect->left) * mBytesPerPixel;
    ++mLockCount;
    return 0;
}

Windows::HRESULT IDirect3DSurfaceImp::UnlockRect() {
    --mLockCount;
    if (mReadOnlyLock)
        return 0;
    // Without an owner both casts give null and nobody is told.
    if (auto *updated = dynamic_cast<ID3DXUpdatedTextureImp *>(mOwner))
        updated->MarkChanged();
    else if (auto *standard = dynamic_cast<ID3DXStandardTextureImp *>(mOwner))
        standard->MarkDirty();
    return 0;
}

// Leaves a pitch or size computed earlier as it is.
void IDirect3DSurfaceImp::SetFormat(D3DFORMAT format) {
    mDesc.Format = format;
    mBytesPerPixel = FormatPixelBytes(format);
}

bool IDirect3DSurfaceImp::SetSize(uint32_t width, uint32_t height) {
    if (width > kMaxTextureSide || height > kMaxTextureSide)
        return false;
    mDesc.Width = width;
    mDesc.Height = height;
    // A pitch already set, by SetPixels for example, is kept. Otherwise a width of 10 gives 3
    // blocks in a DXT format, or 24 bytes with 8-byte blocks; at 3 bytes per pixel the 30 bytes
    // round up to 32.
    if (mPitch == 0)
        mPitch = IsDXTFormat(mDesc.Format) ? (width + 3) / 4 * DXTBlockBytes(mDesc.Format) : (width * mBytesPerPixel + 15) / 16 * 16;
    // DXT rows are rows of blocks, so a height of 10 counts as 3.
    if (mDesc.Size == 0)
        mDesc.Size = IsDXTFormat(mDesc.Format) ? mPitch * ((height + 3) / 4) : mPitch * height;
    return true;
}

void IDirect3DSurfaceImp::SetDescription(const D3DSURFACE_DESC &desc) {
    mDesc = desc;
    mBytesPerPixel = FormatPixelBytes(desc.Format);
}

void IDirect3DSurfaceImp::SetContext(const GLContextRef &context, const GLContextRef &shareContext) {
    mContext = context;
    mShareContext = shareContext;
    // Replaces earlier settings, so a pointer obtained from Settings() does not survive this call.
    mSettings = std::make_unique<CardSettings>();
    mSettings->Load(context);
}

// The lender keeps ownership and must keep the memory alive until Orphan or another SetPixels.
void IDirect3DSurfaceImp::SetPixels(uint8_t *pixels, uint32_t pitch) {
    if (mOwnsPixels)
        std::free(mPixels);
    mPixels = pixels;
    mPitch = pitch;
    mOwnsPixels = false;
}

// Cuts the tie to the owner, so a later UnlockRect no longer reaches it. Lent pixels are dropped
// with it, while pixels allocated here stay readable.
void IDirect3DSurfaceImp::Orphan() {
    mOwner = nullptr;
    if (!mOwnsPixels)
        mPixels = nullptr;
}

CardSettings *IDirect3DSurfaceImp::Settings() {
    if (!mSettings) {
        mSettings = std::make_unique<CardSettings>();
        mSettings->Load(mContext);
    }
    return mSettings.get();
}

bool IDirect3DSurfaceImp::IsProgramLoaded(uint32_t number) {
    // Even a question grows the table: asking for 5 when it is empty makes 6 entries, all false.
    if (number >= mProgramsLoaded.size())
        mProgramsLoaded.resize(number + 1, false);
    return mProgramsLoaded[number];
}

void IDirect3DSurfaceImp::SetProgramLoaded(uint32_t number, bool loaded) {
    if (number >= mProgramsLoaded.size())
        mProgramsLoaded.resize(number + 1, false);
    mProgramsLoaded[number] = loaded;
}

// Copies one rectangle onto another, scaling by nearest pixel. Both images are decoded to 32-bit
// pixels, so the formats may differ; palettes, filter and colour key are ignored.
Windows::HRESULT D3DXLoadSurfaceFromSurface(Windows::IDirect3DSurface8 *dest, const void *, const Windows::RECT *destRect,
                                           Windows::IDirect3DSurface8 *source, const void *,
                                           const Windows::RECT *sourceRect, Windows::DWORD, D3DCOLOR) {
    if (!dest || !source)
        return Windows::kGenericFailure;
    D3DSURFACE_DESC destDesc{}, sourceDesc{};
    dest->GetDesc(&destDesc);
    source->GetDesc(&sourceDesc);
    const Windows::RECT sourceWhole{0, 0, static_cast<Windows::LONG>(sourceDesc.Width),
                                    static_cast<Windows::LONG>(sourceDesc.Height)};
    const Windows::RECT destWhole{0, 0, static_cast<Windows::LONG>(destDesc.Width),
                                  static_cast<Windows::LONG>(destDesc.Height)};
    const Windows::RECT from = sourceRect ? *sourceRect : sourceWhole;
    const Windows::RECT to = destRect ? *destRect : destWhole;
    // Rectangles and formats are checked before any lock, so these failures leave nothing to undo.
    if (!RectInside(from, sourceDesc) || !RectInside(to, destDesc))
        return Windows::kGenericFailure;
    if (!IsConvertibleFormat(sourceDesc.Format) || !IsConvertibleFormat(destDesc.Format))
        return Windows::kGenericFailure;

    D3DLOCKED_RECT sourceLock{}, destLock{};
    Windows::HRESULT result = source->LockRect(&sourceLock, nullptr, D3DLOCK_READONLY);
    if (result != 0)
        return result;
    result = dest->LockRect(&destLock, nullptr, 0);
    if (result != 0) {
        // The source is already locked here and has to be given back before leaving.
        source->UnlockRect();
        return result;
    }
    const std::vector<uint32_t> from32 =
        DecodeImage(sourceDesc.Format, sourceDesc.Width, sourceDesc.Height, static_cast<const uint8_t *>(sourceLock.pBits), static_cast<uint32_t>(sourceLock.Pitch));
    // EncodeImage writes the entire destination back, so a partial copy must first decode what
    // lies outside the rectangle. A whole copy overwrites every pixel and starts from a blank
    // image.
    const bool whole = to.left == 0 && to.top == 0 && static_cast<uint32_t>(to.right) == destDesc.Width &&
                       static_cast<uint32_t>(to.bottom) == destDesc.Height;
    std::vector<uint32_t> to32 =
        whole ? std::vector<uint32_t>(static_cast<size_t>(destDesc.Width) * destDesc.Height)
              : DecodeImage(destDesc.Format, destDesc.Width, destDesc.Height, static_cast<const uint8_t *>(destLock.pBits), static_cast<uint32_t>(destLock.Pitch));
    const int64_t sourceWidth = from.right - from.left, sourceHeight = from.bottom - from.top;
    const int64_t destWidth = to.right - to.left, destHeight = to.bottom - to.top;
    for (int64_t y = to.top; y < to.bottom; ++y) {
        // Division rounds down: 4 source rows into 2 take rows 0 and 2, and 2 into 4 take 0, 0, 1,
        // 1. Since y - to.top stays below destHeight, the row stays inside the source rectangle.
        const int64_t sy = from.top + (y - to.top) * sourceHeight / destHeight;
        for (int64_t x = to.left; x < to.right; ++x) {
            const int64_t sx = from.left + sourceWidth * (x - to.left) / destWidth;
            to32[static_cast<size_t>(y * destDesc.Width + x)] = from32[static_cast<size_t>(sy * sourceDesc.Width + sx)];
        }
    }
    EncodeImage(destDesc.Format, destDesc.Width, destDesc.Height, to32, static_cast<uint8_t *>(destLock.pBits), static_cast<uint32_t>(destLock.Pitch));
    // Both surfaces are unlocked before either result is looked at; the source's failure is
    // reported first.
    const Windows::HRESULT sourceUnlock = source->UnlockRect();
    const Windows::HRESULT destUnlock = dest->UnlockRect();
    return sourceUnlock != 0 ? sourceUnlock : destUnlock;
}

// Writes the pixels as they are stored, without conversion. Missing pixels or a file that cannot
// be opened end the call silently.
void DumpTGA(IDirect3DSurfaceImp *surface, const char *baseName) {
    if (!surface || !surface->Pixels() || !baseName)
        return;
    const std::string path = std::string(baseName) + ".tga";
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    const D3DSURFACE_DESC &desc = surface->Description();
    const uint32_t bytes = surface->BytesPerPixel();
    uint8_t header[18] = {};
    header[2] = 2;
    // Sizes go low byte first: a width of 640 is stored as 128, 2.
    header[12] = static_cast<uint8_t>(desc.Width);
    header[13] = static_cast<uint8_t>(desc.Width >> 8);
    header[14] = static_cast<uint8_t>(desc.Height);
    header[15] = static_cast<uint8_t>(desc.Height >> 8);
    header[16] = static_cast<uint8_t>(bytes * 8);
    // Marks the first row as the top one, matching the order in which the rows are written.
    header[17] = 0x20;
    std::fwrite(header, 1, sizeof(header), file);
    // Rows are written one by one to leave out the pitch padding: 10 pixels of 3 bytes write 30
    // bytes of a 32-byte row.
    for (uint32_t y = 0; y < desc.Height; ++y)
        std::fwrite(surface->Pixels() + static_cast<size_t>(y) * surface->Pitch(), 1,
                    static_cast<size_t>(desc.Width) * bytes, file);
    std::fclose(file);
}

} // namespace Tovik
