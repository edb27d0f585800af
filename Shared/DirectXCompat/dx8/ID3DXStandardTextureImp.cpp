/*
 * Turns image bytes, a surface, a solid colour or an empty description into a texture, and sends
 * its levels to OpenGL. A maker sets the description and GL formats, lays out the level records,
 * fills the pixels and marks the levels present; upload and refresh skip levels that are not
 * present. The pixels of all faces and levels share one block, except when they are borrowed from
 * a surface. Errors travel as exceptions up to the D3DX loading functions, which log them and
 * return a failure code. The card's capabilities are read once and shared by all textures.
 */
#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"

#include "Shared/DirectXCompat/dx8/DDSReader.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"
#include "Shared/DirectXCompat/dx8/PixelConversion.h"
#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/GameFolderRead.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/Elements/TovikExceptions.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/WindowsCompat/StdioFiles.h"
#include "platform/ImageImport/ImageImporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Tovik {
namespace {

constinit LogChannel gID3DXStandardTextureImpLog("code", "ID3DXStandardTextureImp", 4);

// What the card offers textures, read once.
struct TextureCapabilities {
    // Set even when nothing was found or the extras are turned off, so the query is not repeated
    // until ForgetTextureCapabilities.
    bool done = false;
    // This and the next two fields hold the GL parameter to set; 0 means the feature is not to be
    // used.
    GLenum clientStorage = 0;
    GLenum textureRange = 0;
    GLenum generateMipmap = 0;
    bool s3tc = false;
};
TextureCapabilities gCaps;

// Finds the name as a whole word in the space-separated list. A plain search would find
// GL_EXT_texture inside GL_EXT_texture_compression_s3tc, so the characters before and after each
// hit are checked and the search goes on after a false one.
bool HasGLExtension(const char *name) {
    const char *list = reinterpret_cast<const char *>(gGL.GetString(GL_EXTENSIONS));
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char *at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

void InitTextureCapabilities() {
    gCaps.done = true;
    // The preference defaults to 1. A stored 0 leaves every capability off, s3tc included, so
    // ImportImage then reads DDS files through ReadTextureFromDDS alone.
    int32_t extra = 1;
    PlistPrefs::Get().GetInt("debug", "ExtraRenderStuff", &extra, 1, true);
    if (extra == 0)
        return;
    if (HasGLExtension("GL_APPLE_client_storage")) {
        gCaps.clientStorage = 0x85B2; // GL_UNPACK_CLIENT_STORAGE_APPLE
        gID3DXStandardTextureImpLog.Info("GL_APPLE_client_storage");
    }
    if (HasGLExtension("GL_APPLE_texture_range")) {
        gCaps.textureRange = 0x85BC; // GL_TEXTURE_STORAGE_HINT_APPLE
        gID3DXStandardTextureImpLog.Info("GL_APPLE_texture_range");
    }
    if (HasGLExtension("GL_SGIS_generate_mipmap")) {
        gCaps.generateMipmap = GL_GENERATE_MIPMAP_SGIS;
        gID3DXStandardTextureImpLog.Info("GL_SGIS_generate_mipmap");
    } else if (GLVersion >= 1.4f) {
        gCaps.generateMipmap = GL_GENERATE_MIPMAP_SGIS;
        gID3DXStandardTextureImpLog.Info("GL_GENERATE_MIPMAP");
    }
    if (HasGLExtension("GL_EXT_texture_compression_s3tc")) {
        gCaps.s3tc = true;
        gID3DXStandardTextureImpLog.Info("GL_EXT_texture_compression_s3tc");
    }
}

// The answers come from whichever GL context is current at the first call, so one must be current
// by then.
void EnsureCapabilities() {
    if (!gCaps.done)
        InitTextureCapabilities();
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint32_t Ceil4(uint32_t value) {
    return (value + 3) / 4 * 4;
}

// Checks the magic and the header size that follows it, 124 as a little-endian 32-bit number. The
// size test comes first, so shorter data is not read at all.
bool IsDDSFile(const uint8_t *data, uint32_t size) {
    return size >= 21 && std::memcmp(data, "DDS ", 4) == 0 && data[4] == 124 && data[5] == 0 && data[6] == 0 &&
           data[7] == 0;
}

bool IsFourCCRequest(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// The channels of a box of source pixels, averaged.
uint32_t AverageBox(D3DFORMAT format, uint32_t bytes, const TextureLevel &from, uint32_t x0, uint32_t x1, uint32_t y0,
                    uint32_t y1) {
    // The box must hold at least one pixel, as the sums are divided by the count; ScaleBaseLevel
    // sees to that by its limits.
    uint64_t sum[4] = {};
    uint64_t count = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t argb = PixelToARGB(format, from.data + static_cast<size_t>(y) * from.pitch + x * bytes);
            for (int c = 0; c < 4; ++c)
                sum[c] += (argb >> (8 * c)) & 0xFF;
            ++count;
        }
    uint32_t result = 0;
    // Adding half the count rounds to the nearest value: a sum of 7 over 4 pixels gives (7 + 2) /
    // 4 = 2, where plain division would give 1.
    for (int c = 0; c < 4; ++c)
        result |= static_cast<uint32_t>((sum[c] + count / 2) / count) << (8 * c);
    return result;
}

} // namespace

bool TextureS3TCAvailable() {
    EnsureCapabilities();
    return gCaps.s3tc;
}

// The next texture to ask reads the capabilities again, for instance after a change of GL context.
// Textures already made keep the formats they chose.
void ID3DXStandardTextureImp::ForgetTextureCapabilities() {
    gCaps = TextureCapabilities();
}

ID3DXStandardTextureImp::ID3DXStandardTextureImp() = default;

// A caller may still hold a reference to a level's surface, which then outlives the texture. So
// each surface is orphaned before the texture's own reference is dropped, and the pixels it was
// given are freed last.
ID3DXStandardTextureImp::~ID3DXStandardTextureImp() {
    for (IDirect3DSurfaceImp *&surface : mLevelSurfaces)
        if (surface) {
            surface->Orphan();
            surface->Release();
            surface = nullptr;
        }
    FreePixels();
}

// Frees the block only when it belongs to this texture. The level records are not touched and
// still point to the old block, so callers must reset or replace them.
void ID3DXStandardTextureImp::FreePixels() {
    if (mOwnsPixels)
        std::free(mPixels);
    mPixels = nullptr;
    mOwnsPixels = false;
    mPixelsSize = 0;
}

// An index out of range gives face 0, and a face not laid out yet falls back to its fixed place in
// mLevels, so the result is never null.
TextureLevel *ID3DXStandardTextureImp::Face(int32_t face) {
    if (face < 0 || face >= kMaxFaces)
        face = 0;
    if (mFaces[face])
        return mFaces[face];
    return &mLevels[face * kMaxLevels];
}

// Callers compare level numbers with this count, so the present levels must run from 0 without
// gaps.
Windows::DWORD ID3DXStandardTextureImp::GetLevelCount() {
    const TextureLevel *levels = Face(0);
    Windows::DWORD present = 0;
    for (int32_t i = 0; i < mLevelCount && i < kMaxLevels; ++i)
        present += levels[i].present ? 1 : 0;
    return present;
}

Windows::HRESULT ID3DXStandardTextureImp::GetLevelDesc(Windows::UINT level, D3DSURFACE_DESC *desc) {
    if (level == 0 || !desc)
        return ID3DXTextureImp::GetLevelDesc(level, desc);
    *desc = D3DSURFACE_DESC{};
    // The description has been cleared by now, so a failed call leaves zeros in it.
    if (level >= GetLevelCount())
        return Windows::kGenericFailure;
    const TextureLevel &record = Face(0)[level];
    *desc = mDesc;
    desc->Width = record.width;
    desc->Height = record.height;
    // In a block-compressed texture the pitch field holds the bytes of the whole level, not of one
    // row, so it is not multiplied by the height.
    desc->Size = mCompressed ? record.pitch : record.pitch * record.height;
    return 0;
}

Windows::HRESULT ID3DXStandardTextureImp::GetSurfaceLevel(Windows::UINT level, Windows::IDirect3DSurface8 **surface) {
    TextureLevel *levels = Face(0);
    // Bytes in one row, or in one row of 4 x 4 blocks: a DXT1 level 10 pixels wide has 3 blocks of
    // 8 bytes, 24 in all. A level past the table borrows record 0 here, only to keep the index in
    // range; such a level is refused below.
    const uint32_t rowBytes = [&](const TextureLevel &record) {
        return mCompressed ? (record.width + 3) / 4 * DXTBlockBytes(mDesc.Format) : record.pitch;
    }(levels[level < kMaxLevels ? level : 0]);
    if (level != 0) {
        // Levels past the first are this texture's own: each gets a surface over its pixels.
        if (!surface || level >= GetLevelCount())
            return Windows::kGenericFailure;
        const TextureLevel &record = levels[level];
        // The surface is made on first request and kept. The reference from its creation belongs
        // to the texture until the destructor, and the AddRef below is the caller's.
        IDirect3DSurfaceImp *&made = mLevelSurfaces[level];
        if (!made) {
            made = new IDirect3DSurfaceImp(IDirect3DSurfaceImp::kTextureLevel);
            D3DSURFACE_DESC desc{};
            GetLevelDesc(level, &desc);
            made->SetDescription(desc);
            made->SetOwnerTexture(this);
            made->SetPixels(record.data, rowBytes);
        }
        made->AddRef();
        *surface = made;
        return 0;
    }
    // Worked out anew on each call, because an import can have changed the format, the rows or
    // level 0 itself. The surface is likewise pointed at the current pixels every time, not just
    // when it is made.
    mDesc.Size = mCompressed ? levels[0].pitch : levels[0].pitch * mDesc.Height;
    const Windows::HRESULT result = ID3DXTextureImp::GetSurfaceLevel(level, surface);
    if (result == 0 && mSurface) {
        mSurface->SetFormat(mDesc.Format);
        mSurface->SetPixels(levels[0].data, rowBytes);
    }
    return result;
}

void ID3DXStandardTextureImp::SetDescriptionSize(uint32_t width, uint32_t height, D3DFORMAT format) {
    mDesc.Width = width;
    mDesc.Height = height;
    mDesc.Format = format;
}

void ID3DXStandardTextureImp::SetGLFormats(GLint internalFormat, GLenum format, GLenum type) {
    mInternalFormat = internalFormat;
    mFormat = format;
    mType = type;
}

// Block formats set mCompressed and pass 0 for format and type, since compressed uploads use the
// internal format alone. A format without a case throws.
void ID3DXStandardTextureImp::SetGLFormat(D3DFORMAT format) {
    mCompressed = false;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        // In this format and type pair a pixel is the word 0xAARRGGBB as it stands, so the
        // Direct3D pixels go to GL without conversion.
        return SetGLFormats(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    case D3DFMT_X8R8G8B8:
        // The internal format has no alpha, so whatever the unused top byte holds is dropped and
        // the texture samples as opaque.
        return SetGLFormats(GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    case D3DFMT_R5G6B5:
        return SetGLFormats(GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    case D3DFMT_X1R5G5B5:
        return SetGLFormats(GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
    case D3DFMT_A1R5G5B5:
        return SetGLFormats(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV);
    case D3DFMT_A4R4G4B4:
        return SetGLFormats(GL_RGBA, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV);
    case D3DFMT_V8U8:
        return SetGLFormats(GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_BYTE);
    // The formats the renderer converts its bump and height maps into: their bytes reach GL as they
    // are (the fixed-function stages do no bump perturbation).
    case D3DFMT_A8:
        return SetGLFormats(GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE);
    case D3DFMT_A8L8:
        return SetGLFormats(GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
    case D3DFMT_L6V5U5:
        return SetGLFormats(GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    case D3DFMT_X8L8V8U8:
        return SetGLFormats(GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    case D3DFMT_DXT1:
        mCompressed = true;
        // The RGBA variant keeps DXT1's one-bit alpha.
        return SetGLFormats(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0);
    // DXT2 differs from DXT3, and DXT4 from DXT5, only in having colours multiplied by alpha; the
    // block layout is the same, so each pair shares a GL format.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        mCompressed = true;
        return SetGLFormats(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0);
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        mCompressed = true;
        return SetGLFormats(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0);
    default:
        TOVIK_THROW("format not supported", static_cast<int32_t>(format));
    }
}

void ID3DXStandardTextureImp::AllocatePixels(uint64_t size) {
    FreePixels();
    // Sizes are bounded by the largest texture side, so this stays far below 32 bits.
    if (size > 0x7FFFFFFFull)
        TOVIK_THROW("No mem for raw data!", 0);
    // At least one byte is requested, because malloc may return null for a size of 0 and null is
    // taken as failure here. mPixelsSize still records 0.
    mPixels = static_cast<uint8_t *>(std::malloc(size ? static_cast<size_t>(size) : 1));
    if (!mPixels)
        TOVIK_THROW("No mem for raw data!", 0);
    mPixelsSize = static_cast<uint32_t>(size);
    mOwnsPixels = true;
}

// Places the faces one after another in a single block, each with its levels from largest to
// smallest. The other faces copy face 0's records before any pointer of theirs is set, so faces
// differ only in their data. faceBytes must cover the sum of the steps taken below.
void ID3DXStandardTextureImp::LayOutFaces(uint64_t faceBytes) {
    const int32_t faces = FaceCount();
    AllocatePixels(faceBytes * static_cast<uint64_t>(faces));
    uint8_t *position = mPixels;
    for (int32_t face = 0; face < faces; ++face) {
        mFaces[face] = &mLevels[face * kMaxLevels];
        if (face > 0)
            std::copy_n(mLevels, kMaxLevels, mFaces[face]);
        for (int32_t i = 0; i < mLevelCount; ++i) {
            TextureLevel &level = mFaces[face][i];
            level.data = position;
            position += mCompressed ? level.pitch : static_cast<size_t>(level.pitch) * level.height;
        }
    }
}

// Lays out levels of whole pixels; they are not yet present, which the caller marks once they are
// filled. A maxLevels of 0, or one above the table's size, means as many as the table holds. The
// size check comes before anything is released, so an oversized request leaves the old levels in
// place.
void ID3DXStandardTextureImp::AllocateLevels(uint32_t bytesPerPixel, uint32_t width, uint32_t height, bool chain,
                                             uint32_t maxLevels) {
    if (width > kMaxTextureSide || height > kMaxTextureSide)
        TOVIK_THROW("No mem for raw data!", 0);
    FreePixels();
    for (TextureLevel &level : mLevels)
        level = TextureLevel{};
    for (TextureLevel *&face : mFaces)
        face = nullptr;
    mLevelCount = 0;
    uint64_t size = 0;
    const uint32_t limit = maxLevels == 0 || maxLevels > kMaxLevels ? kMaxLevels : maxLevels;
    while (std::max(width, height) >= 1) {
        mLevels[mLevelCount] = TextureLevel{nullptr, bytesPerPixel * width, width, height, false, false};
        // Reserves sides rounded up to 4, so small levels get more than they use: 5 x 5 at 4 bytes
        // reserves 8 * 8 * 4 = 256 bytes, while the level itself takes 100.
        size += static_cast<uint64_t>(bytesPerPixel) * Ceil4(width) * Ceil4(height);
        ++mLevelCount;
        // The chain goes on until both sides are 1. From 8 x 2 come 4 x 1, 2 x 1 and 1 x 1, since
        // a side that has reached 1 stays there.
        if (static_cast<uint32_t>(mLevelCount) >= limit || !chain || std::max(width, height) == 1)
            break;
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    LayOutFaces(size);
}

// The counterpart of AllocateLevels for DXT blocks. It makes no level when either side is 0, while
// AllocateLevels needs both to be 0 for that.
void ID3DXStandardTextureImp::AllocateBlockLevels(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t levels) {
    if (width > kMaxTextureSide || height > kMaxTextureSide)
        TOVIK_THROW("No mem for raw data!", 0);
    FreePixels();
    for (TextureLevel &level : mLevels)
        level = TextureLevel{};
    for (TextureLevel *&face : mFaces)
        face = nullptr;
    mLevelCount = 0;
    uint64_t size = 0;
    const uint32_t limit = levels == 0 || levels > kMaxLevels ? kMaxLevels : levels;
    while (width >= 1 && height >= 1) {
        // Partial blocks count whole: 10 x 6 in DXT1 takes 3 * 2 blocks of 8 bytes, 48 in all, and
        // a 1 x 1 level still takes 8. This total goes into the pitch field, and the code that
        // reads pitch tells the two meanings apart by mCompressed.
        const uint32_t bytes = (width + 3) / 4 * ((height + 3) / 4) * DXTBlockBytes(format);
        mLevels[mLevelCount] = TextureLevel{nullptr, bytes, width, height, false, false};
        size += bytes;
        ++mLevelCount;
        if (static_cast<uint32_t>(mLevelCount) >= limit || std::max(width, height) == 1)
            break;
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
    }
    LayOutFaces(size);
}

void ID3DXStandardTextureImp::InitEmpty(IDirect3DDeviceImp *device, const TextureCreateParams &params) {
    SetDevice(device);
    if (params.Width > kMaxTextureSide || params.Height > kMaxTextureSide)
        TOVIK_THROW("No mem for raw data!", 0);
    mDesc.Width = params.Width;
    mDesc.Height = params.Height;
    mDesc.Format = params.Format;
    mSharedStorage = true;
    SetGLFormat(params.Format);
    // One level, or the chain the caller asks for (0 and D3DX_DEFAULT: a full chain).
    const uint32_t levels = params.MipLevels == D3DX_DEFAULT ? 0 : params.MipLevels;
    const bool chain = levels != 1;
    // Rectangle textures cannot have mipmaps, so only a single uncompressed level may become one.
    // The device's context is made current for the capability question and the previous one comes
    // back at the end of the block.
    if (levels == 1) {
        GLContextRestorer restore;
        EnsureGLContextCurrent(device->Context());
        if (HasTextureRectangle() && !mCompressed)
            UseRectangle(params.Width, params.Height);
    }
    if (mCompressed)
        AllocateBlockLevels(params.Format, params.Width, params.Height, chain ? levels : 1);
    else
        AllocateLevels(FormatPixelBytes(params.Format), params.Width, params.Height, chain, levels);
    // Zeroed levels count as content, so the whole chain is sent and upload does not ask GL to
    // generate mipmaps over it.
    for (int32_t i = 0; i < mLevelCount; ++i)
        mLevels[i].present = true;
    mDesc.Size = mCompressed ? mLevels[0].pitch : mLevels[0].pitch * mDesc.Height;
    // The block comes from malloc with undefined bytes; clearing it gives a caller who never
    // writes to a level defined pixels.
    std::memset(mPixels, 0, mPixelsSize);
}

// Makes a single level of one colour. The fill is a pixel already in the texture's format, not an
// ARGB colour to convert.
void ID3DXStandardTextureImp::InitSolid(IDirect3DDeviceImp *device, const TextureCreateParams &params, uint32_t fill) {
    SetDevice(device);
    mDesc.Width = params.Width;
    mDesc.Height = params.Height;
    mDesc.Format = params.Format;
    SetGLFormat(params.Format);
    // A compressed texture is made of blocks, so there is no single pixel to repeat.
    if (mCompressed)
        TOVIK_THROW("format not supported", static_cast<int32_t>(params.Format));
    const uint32_t bytes = FormatPixelBytes(params.Format);
    AllocateLevels(bytes, params.Width, params.Height, false);
    mLevels[0].present = true;
    mDesc.Size = mLevels[0].pitch * mDesc.Height;
    const size_t count = static_cast<size_t>(params.Width) * params.Height;
    for (size_t i = 0; i < count; ++i) {
        if (bytes == 2) {
            // Only the low 16 bits count here: a fill of 0xFFFF8000 writes 0x8000.
            const uint16_t word = static_cast<uint16_t>(fill);
            std::memcpy(mPixels + i * 2, &word, 2);
        } else {
            std::memcpy(mPixels + i * 4, &fill, 4);
        }
    }
    // Unlike InitEmpty, this binds the texture in the device's context at once, with the device's
    // state pushed before and popped after.
    device->PushState();
    BindInContext(device->Context());
    device->PopState();
}

// Shows a surface's pixels without copying them. Level 0 points into the surface's memory and
// mOwnsPixels stays false, so the surface must keep that memory in place for as long as the
// texture uses it.
void ID3DXStandardTextureImp::InitFromSurface(IDirect3DDeviceImp *device, IDirect3DSurfaceImp *surface,
                                              const TextureCreateParams &) {
    SetDevice(device);
    if (!surface)
        throw std::exception();
    surface->GetDesc(&mDesc);
    SetGLFormat(mDesc.Format);
    mSharedStorage = true;
    FreePixels();
    // The surface's pixels are made on its first lock; they must exist to be shown.
    if (!surface->Pixels()) {
        D3DLOCKED_RECT locked{};
        if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != 0)
            TOVIK_THROW("No mem for raw data!", 0);
        surface->UnlockRect();
    }
    for (TextureLevel &level : mLevels)
        level = TextureLevel{};
    // The surface's pitch is taken over as it is, and may be larger than the pixels of a row;
    // UploadLevels allows for that.
    mLevels[0] = TextureLevel{surface->Pixels(), surface->Pitch(), mDesc.Width, mDesc.Height, true, false};
    mLevelCount = 1;
    UseRectangle(mDesc.Width, mDesc.Height);
    surface->SetOwnerTexture(this);
}

// Reads an image into level 0, or into a chain or faces if a DDS file brings them, then fits it to
// the requested size. Failures throw and may leave the object half filled, so the caller has to
// discard it.
void ID3DXStandardTextureImp::ImportImage(IDirect3DDeviceImp *device, const uint8_t *data, uint32_t size,
                                          const TextureCreateParams &params) {
    SetDevice(device);
    EnsureCapabilities();
    if (!data)
        TOVIK_THROW("could not parse DDS file", 0);
    // A DXT format is only a wish: without s3tc support the image stays uncompressed.
    mCompressionRequested = IsFourCCRequest(params.Format) && gCaps.s3tc;
    // This special level count asks for the description alone; ordinary images then get no levels,
    // and the final check for a base level is skipped.
    const bool sizeOnly = params.MipLevels == kMipLevelsSizeOnly;
    if (IsDDSFile(data, size)) {
        // The compressed reader is tried first, as it needs s3tc on the card; when it declines,
        // the other reader gets the same data.
        bool read = gCaps.s3tc && ReadTextureFromDDSCompressed(this, data, size, params);
        if (!read)
            read = ReadTextureFromDDS(this, data, size, params);
        if (!read)
            TOVIK_THROW("could not parse DDS file", 0);
    } else {
        // The importer recognises every format it reads (TGA included) by the data alone.
        int32_t width = 0, height = 0;
        if (!ImageImport::ReadImageSize(data, size, width, height))
            TOVIK_THROW("GetGraphicsImporterForDataRefWithFlags", -1);
        // The cast turns a negative side into a very large number, so this one comparison refuses
        // negative sides as well as oversized ones.
        if (static_cast<uint32_t>(width) > kMaxTextureSide || static_cast<uint32_t>(height) > kMaxTextureSide)
            TOVIK_THROW("GraphicsImportGetNaturalBounds", -1);
        mDesc.Width = static_cast<uint32_t>(width);
        mDesc.Height = static_cast<uint32_t>(height);
        // Images of 16 bits or fewer keep 2-byte pixels: 1 bit of alpha over 5-5-5. The description
        // names what the levels hold, so copies, exports and reads take the pixels at their size.
        const bool deep = ImageImport::ImageDepth(data, size) > 16;
        mDesc.Format = deep ? D3DFMT_A8R8G8B8 : D3DFMT_A1R5G5B5;
        const GLenum glType = deep ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_SHORT_1_5_5_5_REV;
        SetGLFormats(GL_RGBA, GL_BGRA, glType);
        if (mCompressionRequested) {
            // Here GL does the compressing during upload. The levels still hold plain pixels, so
            // mCompressed is not set and mGLCompresses records the difference. The result is DXT1
            // whichever DXT format was asked for.
            SetGLFormats(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_BGRA, glType);
            mGLCompresses = true;
        }
        if (!sizeOnly) {
            // Level 0 gets power-of-two sides while the description keeps the image's own: an
            // image of 100 x 60 gets a level of 128 x 64 and is still described as 100 x 60.
            const uint32_t powerWidth = NextPowerOfTwo(width), powerHeight = NextPowerOfTwo(height);
            AllocateLevels(deep ? 4 : 2, powerWidth, powerHeight, false);
            // Any pixel the drawing does not reach stays zero instead of holding leftover memory.
            std::memset(mPixels, 0, mPixelsSize);
            if (!ImageImport::DrawImage(data, size, deep ? ImageImport::PixelFormat::kARGB32 : ImageImport::PixelFormat::kL555,
                                        mLevels[0].data, mLevels[0].pitch, powerWidth, powerHeight))
                TOVIK_THROW("GraphicsImportDraw", -1);
            mLevels[0].present = true;
        }
    }
    // Scaling needs both sides given; a 0 for either keeps the image's size. An image with its own
    // smaller levels drops the larger ones, which costs no quality or copying, and any other has
    // its base level resampled.
    if (params.Width > 0 && params.Height > 0 && mLevelCount > 0 &&
        (params.Width != Face(0)[0].width || params.Height != Face(0)[0].height)) {
        if (mLevelCount > 1 && Face(0)[0].present && Face(0)[1].present)
            DropLargerLevels(params.Width, params.Height);
        else
            ScaleBaseLevel(params.Width, params.Height);
        // The description keeps the image's own size, but never more than level 0 now holds: every
        // reader of level 0 (its surface, locks, copies) takes the description's rows and columns
        // from level 0's pixels.
        mDesc.Width = std::min(mDesc.Width, Face(0)[0].width);
        // An image of 256 shrunk to 128 is now described as 128, while one of 64 enlarged to 256
        // is still described as 64.
        mDesc.Height = std::min(mDesc.Height, Face(0)[0].height);
    }
    if (!sizeOnly && (mLevelCount == 0 || !Face(0)[0].present))
        TOVIK_THROW("Base mip not created?!", 0);
}

// Resamples level 0 into a new block of the given size. Cubes, compressed levels, borrowed pixels
// and a base that does not start the block are left as they are, without an error, so callers must
// read the resulting size from level 0.
void ID3DXStandardTextureImp::ScaleBaseLevel(uint32_t width, uint32_t height) {
    if (mTarget == GL_TEXTURE_CUBE_MAP || mCompressed || !mOwnsPixels || mLevelCount < 1 ||
        mLevels[0].data != mPixels || width > kMaxTextureSide || height > kMaxTextureSide)
        return;
    const TextureLevel old = mLevels[0];
    uint8_t *oldPixels = mPixels;
    const uint32_t oldSize = mPixelsSize;
    // The pixel size comes from the level itself: a pitch of 256 over 128 pixels gives 2 bytes.
    // The result also picks the format for reading and writing below.
    const uint32_t bytes = old.width ? old.pitch / old.width : 4;
    // The scaled level reads the old block, which must outlive the new one's allocation.
    mOwnsPixels = false;
    try {
        AllocateLevels(bytes, width, height, false);
    } catch (...) {
        // AllocateLevels has already cleared the records, so the old one is put back along with
        // the block and its ownership. The import then goes on with the unscaled image.
        mLevels[0] = old;
        mLevelCount = 1;
        mPixels = oldPixels;
        mPixelsSize = oldSize;
        mOwnsPixels = true;
        return;
    }
    // Each new pixel is the average of the old pixels under it (at least one).
    const D3DFORMAT format = bytes == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_A1R5G5B5;
    TextureLevel &level = mLevels[0];
    for (uint32_t y = 0; y < height; ++y) {
        // Rows y0 up to but not including y1 feed the new row. Shrinking 128 rows to 48, row 1
        // takes 128 / 48 = 2 up to 256 / 48 = 5, so rows 2 to 4. Enlarging 2 rows to 4, row 1
        // would get the empty range 0 to 1 * 0 without care; the maximum with y0 + 1 guarantees
        // one source row.
        const uint32_t y0 = static_cast<uint32_t>(uint64_t(y) * old.height / height);
        const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t(y + 1) * old.height / height));
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t x0 = static_cast<uint32_t>(uint64_t(x) * old.width / width);
            const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t(x + 1) * old.width / width));
            ARGBToPixel(format, AverageBox(format, bytes, old, x0, x1, y0, y1),
                        level.data + static_cast<size_t>(y) * level.pitch + x * bytes);
        }
    }
    level.present = true;
    // The old block was read until now and no longer belongs to the texture, so it is freed by
    // hand.
    std::free(oldPixels);
}

// Makes the first level that fits within both sides the new level 0. With levels of 256, 128 and
// 64 and a request for 128, the 256 goes and two levels remain.
void ID3DXStandardTextureImp::DropLargerLevels(uint32_t width, uint32_t height) {
    // Only levels that hold pixels can become level 0 (a decoded chain may be longer than the file's).
    int32_t present = 0;
    while (present < mLevelCount && Face(0)[present].present)
        ++present;
    int32_t first = 0;
    while (first < present && (Face(0)[first].width > width || Face(0)[first].height > height))
        ++first;
    // Either level 0 already fits or no present level is small enough; in both cases the chain
    // stays as it was.
    if (first == 0 || first >= present)
        return;
    // All faces move by the same number of levels, so they stay alike. Only records move: with 5
    // levels and 2 dropped, records 2 to 4 become 0 to 2, and 3 and 4 are cleared. The pixels stay
    // where they are, so level 0 no longer begins at mPixels.
    for (int32_t face = 0; face < FaceCount(); ++face) {
        TextureLevel *levels = Face(face);
        std::copy(levels + first, levels + mLevelCount, levels);
        std::fill(levels + mLevelCount - first, levels + mLevelCount, TextureLevel{});
    }
    mLevelCount -= first;
}

// Sends a face's present levels and returns the highest level number GL accepted, or -1 if there
// was none. A full upload defines the storage and skips levels already sent; otherwise the
// contents are replaced in storage that an earlier full upload must have made.
int32_t ID3DXStandardTextureImp::UploadLevels(TextureLevel *face, GLenum target, bool full) {
    int32_t highest = -1;
    for (int32_t i = 0; i < mLevelCount; ++i) {
        TextureLevel &level = face[i];
        if (!level.present || (full && level.uploaded))
            continue;
        const GLsizei w = static_cast<GLsizei>(level.width), h = static_cast<GLsizei>(level.height);
        if (mCompressed) {
            if (full)
                gGL.CompressedTexImage2D(target, i, static_cast<GLenum>(mInternalFormat), w, h, 0,
                                         static_cast<GLsizei>(level.pitch), level.data);
            else
                gGL.CompressedTexSubImage2D(target, i, 0, 0, w, h, static_cast<GLenum>(mInternalFormat),
                                            static_cast<GLsizei>(level.pitch), level.data);
        } else {
            // A surface's rows may be longer than its pixels (their pitch is a multiple of 16).
            const uint32_t bytes = FormatPixelBytes(mDesc.Format);
            // The row length is counted in pixels, so the pitch must be a multiple of the pixel
            // size. A row of 5 pixels at 2 bytes uses 10 bytes of a pitch of 16, which gives a row
            // length of 8. It goes back to 0 after the call, or the next level would be read with
            // the wrong stride.
            const bool padded = level.pitch != level.width * bytes && level.pitch % bytes == 0;
            if (padded)
                gGL.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(level.pitch / bytes));
            if (full)
                gGL.TexImage2D(target, i, mInternalFormat, w, h, 0, mFormat, mType, level.data);
            else
                gGL.TexSubImage2D(target, i, 0, 0, w, h, mFormat, mType, level.data);
            if (padded)
                gGL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
        // A refused level does not stop the others; it stays marked as not uploaded, which is how
        // upload notices a refused base level.
        if (CheckGLError("glTexImage2D", __FILE__, __LINE__) != 0) {
            level.uploaded = false;
            continue;
        }
        level.uploaded = true;
        highest = i;
    }
    return highest;
}

// Makes the texture's storage and sends every present level. The texture parameters and unpack
// settings come before the levels because they govern how GL takes them in.
void ID3DXStandardTextureImp::upload(const GLContextRef &context) {
    UploadFollowingShares(context, [this] {
        EnsureCapabilities();
        AllocateName();
        gGL.BindTexture(mTarget, mName);
        CheckGLError("bind new", __FILE__, __LINE__);
        // These settings let GL use the texture's own memory in place of a copy, so the block must
        // stay put while GL may read it. They are left out when GL compresses the pixels itself.
        if (!mGLCompresses) {
            if (gCaps.textureRange)
                gGL.TexParameteri(mTarget, gCaps.textureRange, mSharedStorage ? 0x85BF : 0x85BE);
            if (gCaps.clientStorage)
                gGL.PixelStorei(gCaps.clientStorage, 1);
        }
        // Clears a row length that other code may have left set; UploadLevels sets one only around
        // the levels that need it.
        gGL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // Level rows are packed as tightly as their pixels.
        gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        CheckGLError("prep new", __FILE__, __LINE__);
        // When the image brings at least two levels of its own, generated mipmaps would overwrite
        // them. Rectangle textures have no mipmaps and compressed ones are not generated here
        // either.
        const bool bothFirstLevels = mLevelCount > 1 && Face(0)[0].present && Face(0)[1].present;
        const bool autoMipmaps = gCaps.generateMipmap && mTarget != GL_TEXTURE_RECTANGLE_ARB && !mCompressed &&
                                 !bothFirstLevels;
        // Must be set before level 0 is sent, since GL generates the smaller levels whenever the
        // base level is specified.
        if (autoMipmaps)
            gGL.TexParameteri(mTarget, GL_GENERATE_MIPMAP_SGIS, 1);
        // Levels are sent afresh in a new share group.
        for (int32_t face = 0; face < FaceCount(); ++face)
            for (int32_t i = 0; i < mLevelCount; ++i)
                Face(face)[i].uploaded = false;
        // For a cube this ends up as the last face's result, so the maximum level set below rests
        // on the faces having the same levels.
        int32_t highest = -1;
        if (mTarget == GL_TEXTURE_CUBE_MAP) {
            for (int32_t face = 0; face < kMaxFaces; ++face)
                highest = UploadLevels(Face(face), GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), true);
        } else {
            highest = UploadLevels(Face(0), mTarget, true);
        }
        // One report is enough, whichever face was refused, so the loop ends at the first.
        for (int32_t face = 0; face < FaceCount() && mLevelCount > 0; ++face)
            if (Face(face)[0].present && !Face(face)[0].uploaded) {
                ReportRefusedBaseLevel();
                break;
            }
        // Without this limit GL expects the chain down to 1 x 1 and treats a shorter one as
        // incomplete, which samples as if there were no texture. With levels 0 to 2 sent the limit
        // is 2; with none it is 0.
        if (!autoMipmaps)
            gGL.TexParameteri(mTarget, GL_TEXTURE_MAX_LEVEL, highest < 0 ? 0 : highest);
        // Everything in memory has just been sent, so a refresh has nothing left to do.
        mDirty = false;
    });
}

void ID3DXStandardTextureImp::ReportRefusedBaseLevel() {
    // An upload can run again, for instance for another share group, and would repeat the message
    // each time.
    if (mRefusalReported)
        return;
    mRefusalReported = true;
    const TextureLevel &base = Face(0)[0];
    if (mSourceName.empty())
        gID3DXStandardTextureImpLog.Error("A texture of %u x %u read from memory could not be made: OpenGL refused "
                                          "its first level, so it shows nothing",
                                          base.width, base.height);
    else
        gID3DXStandardTextureImpLog.Error("The texture of \"%s\" (%u x %u) could not be made: OpenGL refused its "
                                          "first level, so it shows nothing",
                                          mSourceName.c_str(), base.width, base.height);
}

// Sends changed pixels into the existing storage. Before the first upload there is no name, and
// the change then simply waits for that upload, which sends all levels.
void ID3DXStandardTextureImp::refresh(const GLContextRef &) {
    if (mName == 0 || !mDirty)
        return;
    gGL.BindTexture(mTarget, mName);
    // GL's default alignment of 4 would read a row of 3 two-byte pixels as 8 bytes long, where it
    // has 6.
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (mTarget == GL_TEXTURE_CUBE_MAP) {
        for (int32_t face = 0; face < kMaxFaces; ++face)
            UploadLevels(Face(face), GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), false);
    } else {
        UploadLevels(Face(0), mTarget, false);
    }
    mDirty = false;
}

namespace {

// Makes a standard texture from an image in memory; a failure is logged, with the file's name when
// the image came from one, and leaves whatever the caller held in place.
Windows::HRESULT MakeTextureFromImageBytes(Windows::IDirect3DDevice8 *device, const uint8_t *data, uint32_t size,
                                           const TextureCreateParams &params, const char *path,
                                           Windows::IDirect3DTexture8 **texture) {
    // The new texture's single reference is either handed to the caller or released here, on
    // failure and when no texture was asked for.
    auto *made = new ID3DXStandardTextureImp;
    made->SetSourceName(path);
    try {
        made->ImportImage(static_cast<IDirect3DDeviceImp *>(device), data, size, params);
    } catch (const std::exception &error) {
        if (path)
            gID3DXStandardTextureImpLog.Error("The image of \"%s\" cannot be made into a texture: %s", path,
                                              error.what());
        else
            gID3DXStandardTextureImpLog.WriteException("ERROR", error);
        // What the image is, for the author: a kind or form the import does not read, too large or
        // damaged; a DDS file's reader has said why.
        if (data && !IsDDSFile(data, size)) {
            const std::string what = ImageImport::RefusalText(ImageImport::ExamineImage(data, size));
            if (path)
                gID3DXStandardTextureImpLog.Error("The image of \"%s\" is %s", path, what.c_str());
            else
                gID3DXStandardTextureImpLog.Error("The image is %s", what.c_str());
        }
        // The caller's texture pointer has not been written at this point, so it still holds what
        // it held before.
        made->Release();
        return Windows::kGenericFailure;
    }
    if (params.info) {
        *params.info = D3DXIMAGE_INFO{};
        // The size is the description's after any fitting to the requested size; all other fields
        // of the info stay zero.
        params.info->Width = made->Description().Width;
        params.info->Height = made->Description().Height;
    }
    if (texture)
        *texture = made;
    else
        made->Release();
    return 0;
}

TextureCreateParams MakeCreateParams(Windows::UINT width, Windows::UINT height, Windows::UINT mipLevels,
                                     Windows::DWORD usage, D3DFORMAT format, Windows::UINT pool, Windows::DWORD filter,
                                     Windows::DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO *info, void *palette) {
    TextureCreateParams params;
    // A default size becomes 0, which ImportImage takes as keeping the image's size. The level
    // count passes through unchanged, so that kMipLevelsSizeOnly reaches ImportImage.
    params.Width = width == D3DX_DEFAULT ? 0 : width;
    params.Height = height == D3DX_DEFAULT ? 0 : height;
    params.MipLevels = mipLevels;
    params.Usage = usage;
    params.Format = format;
    params.Pool = pool;
    params.Filter = filter;
    params.MipFilter = mipFilter;
    params.ColorKey = colorKey;
    params.info = info;
    params.palette = palette;
    return params;
}

} // namespace

Windows::HRESULT D3DXCreateTextureFromFileInMemoryEx(Windows::IDirect3DDevice8 *device, const void *data,
                                                     Windows::UINT size, Windows::UINT width, Windows::UINT height,
                                                     Windows::UINT mipLevels, Windows::DWORD usage, D3DFORMAT format,
                                                     Windows::UINT pool, Windows::DWORD filter, Windows::DWORD mipFilter,
                                                     D3DCOLOR colorKey, D3DXIMAGE_INFO *info, void *palette,
                                                     Windows::IDirect3DTexture8 **texture) {
    return MakeTextureFromImageBytes(device, static_cast<const uint8_t *>(data), size,
                                     MakeCreateParams(width, height, mipLevels, usage, format, pool, filter, mipFilter,
                                                      colorKey, info, palette),
                                     nullptr, texture);
}

// Passes the edge as both sides and nothing that says cube, so whether the result has several
// faces depends on the image data.
Windows::HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(Windows::IDirect3DDevice8 *device, const void *data,
                                                         Windows::UINT size, Windows::UINT edge, Windows::UINT mipLevels,
                                                         Windows::DWORD usage, D3DFORMAT format, Windows::UINT pool,
                                                         Windows::DWORD filter, Windows::DWORD mipFilter,
                                                         D3DCOLOR colorKey, D3DXIMAGE_INFO *info, void *palette,
                                                         Windows::IDirect3DTexture8 **texture) {
    return D3DXCreateTextureFromFileInMemoryEx(device, data, size, edge, edge, mipLevels, usage, format, pool, filter,
                                               mipFilter, colorKey, info, palette, texture);
}

Windows::HRESULT D3DXCreateTextureFromFileEx(Windows::IDirect3DDevice8 *device, const char *path, Windows::UINT width,
                                             Windows::UINT height, Windows::UINT mipLevels, Windows::DWORD usage,
                                             D3DFORMAT format, Windows::UINT pool, Windows::DWORD filter,
                                             Windows::DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO *info,
                                             void *palette, Windows::IDirect3DTexture8 **texture) {
    if (!path)
        return Windows::kGenericFailure;
    // The file is named by game data (a mesh's texture source): it is read confined beneath the
    // game's folder it lies in, and never through a link that leads out.
    FILE *file = ConfinedOpen::Stream(GameFolderRead::Open(path), "rb");
    if (!file)
        return Windows::kGenericFailure;
    const int32_t length = Windows::GetFileLength(file);
    uint8_t *data = length > 0 ? static_cast<uint8_t *>(std::malloc(static_cast<size_t>(length))) : nullptr;
    // A length of 0 or less leaves data null, which ends here like a short read; free accepts the
    // null.
    if (!data || std::fread(data, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
        std::free(data);
        std::fclose(file);
        return Windows::kGenericFailure;
    }
    std::fclose(file);
    const Windows::HRESULT result = MakeTextureFromImageBytes(
        device, data, static_cast<uint32_t>(length),
        MakeCreateParams(width, height, mipLevels, usage, format, pool, filter, mipFilter, colorKey, info, palette),
        path, texture);
    // The file's bytes are gone after this, so a texture must have copied whatever it keeps of
    // them.
    std::free(data);
    return result;
}

Windows::HRESULT D3DXCreateTextureFromFile(Windows::IDirect3DDevice8 *device, const char *path,
                                           Windows::IDirect3DTexture8 **texture) {
    // Zero sizes keep the file's own size, and format 0 is no DXT format, so no compression is
    // requested.
    return D3DXCreateTextureFromFileEx(device, path, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, texture);
}

Windows::HRESULT D3DXGetImageInfoFromFile(const char *path, D3DXIMAGE_INFO *info) {
    // Starts as null because a failed load does not write it. The texture exists only to have its
    // description copied into info and is released at once.
    Windows::IDirect3DTexture8 *texture = nullptr;
    const Windows::HRESULT result = D3DXCreateTextureFromFileEx(GetCurrentDevice(), path, 0, 0, kMipLevelsSizeOnly, 0, 0,
                                                                0, 0, 0, 0, info, nullptr, &texture);
    if (texture)
        texture->Release();
    return result;
}

// Measures the image without making a texture, so no device is involved. A null info is allowed
// and turns the call into a plain check that the data can be read.
Windows::HRESULT D3DXGetImageInfoFromFileInMemory(const void *data, Windows::UINT size, D3DXIMAGE_INFO *info) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    uint32_t width = 0, height = 0;
    bool whole = false;
    if (bytes && IsDDSFile(bytes, size)) {
        whole = MeasureDDSFile(bytes, size, width, height);
    } else if (bytes) {
        // Decoded whole, as a device's import decodes it: the header alone does not tell a damaged file.
        int32_t imageWidth = 0, imageHeight = 0;
        // The cheap size tests come before the full decoding, so an image with impossible or
        // oversized sides is turned down without being decoded.
        whole = ImageImport::ReadImageSize(bytes, size, imageWidth, imageHeight) && imageWidth > 0 &&
                imageHeight > 0 && static_cast<uint32_t>(imageWidth) <= kMaxTextureSide &&
                static_cast<uint32_t>(imageHeight) <= kMaxTextureSide && ImageImport::ImageDecodes(bytes, size);
        width = static_cast<uint32_t>(imageWidth);
        height = static_cast<uint32_t>(imageHeight);
    }
    // Nothing has been written to info yet, so on failure the caller's structure is unchanged.
    if (!whole)
        return Windows::kGenericFailure;
    if (info) {
        *info = D3DXIMAGE_INFO{};
        info->Width = width;
        info->Height = height;
    }
    return 0;
}

} // namespace Tovik
