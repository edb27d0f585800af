/*
 * Holds one Direct3D texture with the metadata that describes it, and loads, creates, edits and
 * serialises it. An image read while no device exists waits as encoded bytes in mPendingImage and
 * becomes a texture when an accessor such as GetD3DTexture or Lock first needs it. The processing
 * methods mostly build a second texture and hand it to Replace, which drops the old one and
 * refreshes the metadata, so a failed build leaves the current texture in place. mpTexture holds
 * one COM reference, which ClearData gives back.
 */
#include "render/D3DTexture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Shared/DirectXCompat/dx8/D3DXTexture.h"
#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"
#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/WindowsCompat/LaunchClock.h"
#include "animation/KeyframedValue.h"
#include "chore/ChoreResource.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "render/RenderDevice.h"
#include "render/TextureProcessing.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(D3DTexture, "d3dtx");

namespace {

// This is the managed pool of Direct3D 8, whose textures can be locked directly; Lock and the
// texel methods depend on that.
constexpr Windows::D3DPOOL kManagedPool = 1;
constexpr Windows::DWORD kD3DXFilterLinear = 3;

// The largest image a file may carry: a full chain of the largest texture as 32-bit texels.
constexpr int32_t kMaxImageBytes = 0x60000000;

// The result can be null, so callers test it before they print.
ConsoleBase *RenderConsole(int32_t severity = ConsoleBase::kUnrated) {
    return ConsoleFor("Render", severity);
}

bool IsFourCC(uint32_t format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Copies one level of a texture into a level of another with the surface copy of D3DX.
bool CopyLevel(Windows::IDirect3DTexture8 *from, uint32_t fromLevel, Windows::IDirect3DTexture8 *to,
               uint32_t toLevel) {
    // Both pointers start as null so that the releases below work when the first or second lookup
    // fails. GetSurfaceLevel adds a reference to the surface it returns, hence one Release for
    // each.
    Windows::IDirect3DSurface8 *source = nullptr, *target = nullptr;
    bool copied = false;
    if (from->GetSurfaceLevel(fromLevel, &source) == 0 && to->GetSurfaceLevel(toLevel, &target) == 0)
        copied = Windows::D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, source, nullptr, nullptr,
                                                     D3DX_FILTER_NONE, 0) == 0;
    if (source)
        source->Release();
    if (target)
        target->Release();
    return copied;
}

// Tells the user that an operation gave up. Callers use it after releasing what they had half
// built.
void ReportFailure(const char *operation, const String &name) {
    if (ConsoleBase *console = RenderConsole(ConsoleBase::kWarning))
        *console << operation << ": could not convert texture \"" << name << "\"; it is kept as it was.\n";
}

} // namespace

// Unbinding comes before ClearData, while this object is still whole, since SetTexture works on
// the stage that still names it.
D3DTexture::~D3DTexture() {
    // The render device binds by engine texture: a stage still naming this one would take a later
    // texture at the same address for the bound one and skip binding it.
    for (int32_t stage = 0; stage < RenderDevice::kNumTextureStages; ++stage)
        if (RenderDevice::mTextures[stage] == this)
            RenderDevice::SetTexture(stage, nullptr);
    ClearData();
    mName = String();
    mImportName = String();
}

// Copies share the Direct3D texture and do not duplicate its texels, so an edit through Lock on
// one copy shows in the other. Replace on one copy affects that copy alone. The waiting image
// bytes are duplicated.
D3DTexture::D3DTexture(const D3DTexture &other)
    : mName(other.mName), mImportName(other.mImportName), mbLocked(other.mbLocked),
      mbHasTextureData(other.mbHasTextureData), mbIsMipMapped(other.mbIsMipMapped),
      mbIsFiltered(other.mbIsFiltered), mNumMipLevels(other.mNumMipLevels), mD3DFormat(other.mD3DFormat),
      mWidth(other.mWidth), mHeight(other.mHeight), mpTexture(other.mpTexture), mType(other.mType),
      mbAlphaHDR(other.mbAlphaHDR), mPendingImage(other.mPendingImage) {
    if (mpTexture)
        mpTexture->AddRef();
}

D3DTexture &D3DTexture::operator=(const D3DTexture &other) {
    if (this == &other)
        return *this;
    // The new reference is taken before the old one is dropped. When both objects already share
    // one texture, releasing first could free it before it is taken again.
    if (other.mpTexture)
        other.mpTexture->AddRef();
    if (mpTexture)
        mpTexture->Release();
    mName = other.mName;
    mImportName = other.mImportName;
    mbLocked = other.mbLocked;
    mbHasTextureData = other.mbHasTextureData;
    mbIsMipMapped = other.mbIsMipMapped;
    mbIsFiltered = other.mbIsFiltered;
    mNumMipLevels = other.mNumMipLevels;
    mD3DFormat = other.mD3DFormat;
    mWidth = other.mWidth;
    mHeight = other.mHeight;
    mpTexture = other.mpTexture;
    mType = other.mType;
    mbAlphaHDR = other.mbAlphaHDR;
    mPendingImage = other.mPendingImage;
    return *this;
}

// Returns the object to its state without an image. The names and mbIsFiltered stay, as does
// mbIsMipMapped until RefreshInfo or a file sets it again.
void D3DTexture::ClearData() {
    if (mpTexture) {
        mpTexture->Release();
        mpTexture = nullptr;
    }
    mbLocked = false;
    mbHasTextureData = d_bool(false);
    mNumMipLevels = 0;
    mD3DFormat = 0;
    mWidth = 0;
    mHeight = 0;
    mType = eType_Loaded;
    mbAlphaHDR = d_bool(false);
    // Swapping with an empty temporary frees the memory, which clear() would leave reserved.
    std::vector<uint8_t>().swap(mPendingImage);
}

// Takes over the caller's reference to the new texture and drops the one held before. Size, format
// and level members are read again from the new texture, but mType and mbAlphaHDR stay, so a
// caller that changes what the texels mean sets those itself. A lock on the old texture must be
// ended first, because mbLocked is reset here.
void D3DTexture::Replace(Windows::IDirect3DTexture8 *texture) {
    if (mpTexture)
        mpTexture->Release();
    mpTexture = texture;
    mbLocked = false;
    RefreshInfo();
}

bool D3DTexture::Import(const char *path, bool mipMapped, bool compress) {
    ClearData();
    if (!path)
        return false;
    // The import name is recorded before the load is tried, so it survives a failed load.
    mImportName = path;
    Windows::IDirect3DTexture8 *texture = nullptr;
    // The size arguments leave the dimensions to the image. The level count is either the default
    // chain or exactly 1.
    const Windows::HRESULT result = Windows::D3DXCreateTextureFromFileEx(
        RenderDevice::mpDevice, path, D3DX_DEFAULT, D3DX_DEFAULT, mipMapped ? D3DX_DEFAULT : 1, 0, 0,
        kManagedPool, kD3DXFilterLinear, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    if (result != 0 || !texture) {
        if (ConsoleBase *console = RenderConsole(ConsoleBase::kError))
            *console << "Failed to load texture \"" << path << "\"\n";
        return false;
    }
    TakeImported(texture, mipMapped, compress);
    return true;
}

// Shared end of both imports; it takes over the caller's reference. The mip chain is made before
// compression, since Compress copies just the levels that exist and the smaller levels are better
// filtered from uncompressed texels.
void D3DTexture::TakeImported(Windows::IDirect3DTexture8 *texture, bool mipMapped, bool compress) {
    mpTexture = texture;
    // Images other than DDS files arrive with one level: the chain asked for is made from it.
    if (mipMapped)
        EnsureMipChain("Import");
    if (compress)
        Compress();
    mType = eType_Loaded;
    // Needed when neither step above replaced the texture, as the members would otherwise still
    // hold the zeros from ClearData.
    RefreshInfo();
}

// Does the work of Import on a file that must lie in the working folder. The path is made relative
// to that folder, the file is read whole into memory, and the image is decoded from there. Any
// failure on the way leaves read false, which ends in the same message and false result as a
// failed decode.
bool D3DTexture::ImportFromGameFolder(const char *path, bool mipMapped, bool compress) {
    ClearData();
    if (!path)
        return false;
    mImportName = path;
    std::string name(path);
    FixPathSeparatorsIn(name);
    std::string relative = name;
    // An absolute path is accepted only if it lies beneath the working folder, and relative then
    // receives the remainder. Otherwise relative is emptied, which skips the open below and makes
    // the import fail.
    if (!name.empty() && name[0] == '/') {
        // With a null buffer getcwd allocates the string itself, so it is freed here; free accepts
        // the null of a failed call.
        char *working = getcwd(nullptr, 0);
        const bool beneath = working && ConfinedOpen::Beneath(name, working, relative);
        std::free(working);
        if (!beneath)
            relative.clear();
    }
    std::vector<uint8_t> bytes;
    bool read = false;
    if (!relative.empty()) {
        // The lookup starts at the working folder and resolves letter case, so a name whose case
        // differs from the file on disk can still be found.
        const ConfinedOpen::Result file = ConfinedOpen::OpenResolvingCase(".", relative, O_RDONLY);
        if (file.Opened()) {
            struct stat info;
            // An empty file is refused as well as one above the limit, and this test precedes the
            // resize so that the allocation is bounded.
            read = fstat(file.descriptor, &info) == 0 && info.st_size > 0 && info.st_size <= kMaxImageBytes;
            if (read)
                bytes.resize(static_cast<size_t>(info.st_size));
            // One read may return fewer bytes than asked, so the loop goes on from the offset
            // reached. An interrupted call is repeated. A result of 0 before the buffer is full
            // means the file became shorter than fstat said, and the import fails.
            for (size_t at = 0; read && at < bytes.size();) {
                const ssize_t got = ::read(file.descriptor, bytes.data() + at, bytes.size() - at);
                if (got < 0 && errno == EINTR)
                    continue;
                read = got > 0;
                at += read ? static_cast<size_t>(got) : 0;
            }
            close(file.descriptor);
        }
    }
    Windows::IDirect3DTexture8 *texture = nullptr;
    const Windows::HRESULT result =
        read ? Windows::D3DXCreateTextureFromFileInMemoryEx(
                   RenderDevice::mpDevice, bytes.data(), static_cast<Windows::UINT>(bytes.size()), D3DX_DEFAULT,
                   D3DX_DEFAULT, mipMapped ? D3DX_DEFAULT : 1, 0, 0, kManagedPool, kD3DXFilterLinear, D3DX_DEFAULT, 0,
                   nullptr, nullptr, &texture)
             : Windows::kGenericFailure;
    if (result != 0 || !texture) {
        if (ConsoleBase *console = RenderConsole(ConsoleBase::kError))
            *console << "Failed to load texture \"" << path << "\"\n";
        return false;
    }
    TakeImported(texture, mipMapped, compress);
    return true;
}

Windows::HRESULT D3DTexture::Export(const char *path) {
    // An image still waiting for the device has no Direct3D texture to save, so it is uploaded
    // first if that is possible.
    UploadPendingImage();
    if (!mpTexture || !path) {
        if (ConsoleBase *console = RenderConsole())
            *console << "Export: texture \"" << mName << "\" has no image to write.\n";
        return Windows::kGenericFailure;
    }
    const Windows::HRESULT result = Windows::D3DXSaveTextureToFile(path, D3DXIFF_DDS, mpTexture, nullptr);
    if (result != 0)
        if (ConsoleBase *console = RenderConsole())
            *console << "Export: could not write \"" << path << "\".\n";
    return result;
}

// Makes an empty 32-bit texture with alpha. The former image is cleared before the size is
// checked, so a refused size also leaves the object without an image. The unnamed third argument
// has no effect.
bool D3DTexture::Create(int32_t width, int32_t height, bool, bool mipMapped) {
    ClearData();
    Windows::IDirect3DTexture8 *texture = nullptr;
    if (width < 1 || height < 1 ||
        Windows::D3DXCreateTexture(RenderDevice::mpDevice, static_cast<Windows::UINT>(width),
                                   static_cast<Windows::UINT>(height), mipMapped ? D3DX_DEFAULT : 1, 0,
                                   D3DFMT_A8R8G8B8, kManagedPool, &texture) != 0 ||
        !texture) {
        if (ConsoleBase *console = RenderConsole())
            *console << "Create: could not make a texture of " << width << " x " << height << ".\n";
        return false;
    }
    mpTexture = texture;
    mType = eType_Loaded;
    RefreshInfo();
    return true;
}

// Fills a 4 x 4 texture, one level deep, with a single colour.
bool D3DTexture::CreateSolidColor(const Color &color) {
    if (!Create(4, 4, false, false))
        return false;
    int32_t pitch = 0;
    uint8_t *texels = Lock(pitch);
    if (!texels)
        return false;
    // The step follows the format that the made texture reports and not the one Create asked for,
    // since D3DX may choose another.
    const uint32_t step = mD3DFormat == D3DFMT_R8G8B8 ? 3 : 4;
    // Channels are scaled by 254: 1.0 becomes 254 and 0.5 becomes 127. The fraction is cut off,
    // not rounded.
    const uint32_t blue = static_cast<uint32_t>(color.b * 254.0f) & 0xFF;
    const uint32_t green = static_cast<uint32_t>(color.g * 254.0f) & 0xFF;
    const uint32_t red = static_cast<uint32_t>(color.r * 254.0f) & 0xFF;
    for (uint32_t y = 0; y < mHeight; ++y)
        for (uint32_t x = 0; x < mWidth; ++x) {
            // Rows are found through the pitch, which can be larger than the width times the texel
            // size.
            uint8_t *texel = texels + static_cast<size_t>(y) * pitch + x * step;
            if (step == 4) {
                // The texel is a native word: the colour bytes change, the alpha byte stays.
                uint32_t word;
                std::memcpy(&word, texel, 4);
                word = (word & 0xFF000000u) | red << 16 | green << 8 | blue;
                std::memcpy(texel, &word, 4);
            } else {
                texel[0] = static_cast<uint8_t>(blue);
                texel[1] = static_cast<uint8_t>(green);
                texel[2] = static_cast<uint8_t>(red);
            }
        }
    Unlock();
    return true;
}

bool D3DTexture::CreateBlank(int32_t width, int32_t height) {
    if (!Create(width, height, false, false))
        return false;
    // This has to follow Create, which sets the type to eType_Loaded.
    mType = eType_Blank;
    int32_t pitch = 0;
    if (uint8_t *texels = Lock(pitch)) {
        // The row padding is cleared along with the texels, and zero bytes also mean zero alpha.
        std::memset(texels, 0, static_cast<size_t>(mHeight) * static_cast<size_t>(pitch));
        Unlock();
    }
    return true;
}

// Makes the members agree with level 0 of the texture. Without a texture it changes nothing, so
// the values read from a file survive while its image waits for a device.
void D3DTexture::RefreshInfo() {
    if (!mpTexture)
        return;
    D3DSURFACE_DESC desc{};
    mpTexture->GetLevelDesc(0, &desc);
    mbHasTextureData = d_bool(true);
    mD3DFormat = desc.Format;
    mWidth = desc.Width;
    mHeight = desc.Height;
    mNumMipLevels = mpTexture->GetLevelCount();
    mbIsMipMapped = d_bool(mNumMipLevels > 1);
}

// Gives the texture a full chain down to 1 x 1 if it has fewer levels. When the larger texture
// cannot be made, the present one stays.
void D3DTexture::EnsureMipChain(const char *operation) {
    if (!mpTexture)
        return;
    D3DSURFACE_DESC desc{};
    mpTexture->GetLevelDesc(0, &desc);
    // Counts the levels by halving the longer side: 256 x 64 gives 256, 128, 64, 32, 16, 8, 4, 2,
    // 1, so 9 levels; 1 x 1 gives 1.
    uint32_t full = 1;
    for (uint32_t side = std::max(desc.Width, desc.Height); side > 1; side /= 2)
        ++full;
    if (mpTexture->GetLevelCount() >= full)
        return;
    if (Windows::IDirect3DTexture8 *made =
            CopyInto(desc.Width, desc.Height, D3DX_DEFAULT, desc.Format, operation)) {
        // CopyInto fills just the levels both textures have. The others hold no image until
        // GenerateMipMaps filters them, and that call works on mpTexture, so Replace goes first.
        Replace(made);
        GenerateMipMaps();
    }
}

// Remakes the lower levels from level 0 with a box filter. It adds no levels: a texture with a
// single level keeps it, and mbIsMipMapped becomes false.
void D3DTexture::GenerateMipMaps() {
    if (!mpTexture)
        return;
    Windows::D3DXFilterTexture(mpTexture, nullptr, 0, D3DX_FILTER_BOX);
    mNumMipLevels = mpTexture->GetLevelCount();
    mbIsMipMapped = d_bool(mNumMipLevels > 1);
}

// Uploads a waiting image on first use. The pointer is returned without an added reference, so it
// is good just as long as this object keeps the texture.
Windows::IDirect3DTexture8 *D3DTexture::GetD3DTexture() {
    UploadPendingImage();
    return mpTexture;
}

// Gives access to the texels of level 0, uploading a waiting image first. On failure the result is
// null and pitch is 0. After a success the caller must call Unlock before the texture is replaced
// or drawn with.
uint8_t *D3DTexture::Lock(int32_t &pitch) {
    pitch = 0;
    UploadPendingImage();
    if (!mpTexture)
        return nullptr;
    D3DLOCKED_RECT locked{};
    if (mpTexture->LockRect(0, &locked, nullptr, 0) != 0 || !locked.pBits)
        return nullptr;
    mbLocked = true;
    pitch = locked.Pitch;
    return static_cast<uint8_t *>(locked.pBits);
}

// Without a lock this does nothing, so an error path may call it after a failed Lock, as
// WriteTexels does.
void D3DTexture::Unlock() {
    if (!mpTexture || !mbLocked)
        return;
    mpTexture->UnlockRect(0);
    mbLocked = false;
}

void D3DTexture::ReleaseTexture() {
    ClearData();
}

// Looks at the Direct3D texture alone and uploads nothing: for an image still waiting for a device
// the answer is 0, whatever mNumMipLevels holds.
int32_t D3DTexture::GetLevelCount() const {
    return mpTexture ? static_cast<int32_t>(mpTexture->GetLevelCount()) : 0;
}

// Both sizes are 0 for a level that does not exist, a negative level or a missing texture;
// ReadPixels relies on this to refuse a bad level.
void D3DTexture::GetLevelSize(int32_t level, int32_t &width, int32_t &height) const {
    width = height = 0;
    D3DSURFACE_DESC desc{};
    if (mpTexture && level >= 0 && mpTexture->GetLevelDesc(static_cast<Windows::UINT>(level), &desc) == 0) {
        width = static_cast<int32_t>(desc.Width);
        height = static_cast<int32_t>(desc.Height);
    }
}

// Answers from the recorded format, so it also works for an image that has not been uploaded.
bool D3DTexture::IsCompressed() const {
    return IsFourCC(mD3DFormat);
}

// ---- Processing ----

Windows::IDirect3DTexture8 *D3DTexture::CopyInto(uint32_t width, uint32_t height, uint32_t levels,
                                                 D3DFORMAT format, const char *operation) const {
    // The caller must make sure that mpTexture is set and owns the returned texture.
    // D3DXLoadSurfaceFromSurface converts the format during the copy, which is how Compress,
    // ConvertFormat and AnalyzeAlpha change it.
    Windows::IDirect3DTexture8 *made = nullptr;
    if (Windows::D3DXCreateTexture(RenderDevice::mpDevice, width, height, levels, 0, format, kManagedPool,
                                   &made) != 0 ||
        !made) {
        ReportFailure(operation, mName);
        return nullptr;
    }
    // The new texture can have more levels than the old one, as when EnsureMipChain asks for a
    // full chain, so the copy stops at the smaller count.
    const uint32_t count = std::min(made->GetLevelCount(), mpTexture->GetLevelCount());
    for (uint32_t level = 0; level < count; ++level)
        if (!CopyLevel(mpTexture, level, made, level)) {
            // A partly filled texture is dropped whole, and the source has not been touched.
            made->Release();
            ReportFailure(operation, mName);
            return nullptr;
        }
    return made;
}

void D3DTexture::Compress() {
    if (!mpTexture)
        return;
    D3DSURFACE_DESC desc{};
    mpTexture->GetLevelDesc(0, &desc);
    D3DFORMAT format = 0;
    // Formats without alpha go to DXT1, at 4 bits a texel, and the one with alpha goes to DXT5, at
    // 8 bits with graded alpha. Anything else, including a texture already compressed, is left
    // alone.
    if (desc.Format == D3DFMT_R8G8B8 || desc.Format == D3DFMT_X8R8G8B8)
        format = D3DFMT_DXT1;
    else if (desc.Format == D3DFMT_A8R8G8B8)
        format = D3DFMT_DXT5;
    else
        return;
    if (Windows::IDirect3DTexture8 *made =
            CopyInto(desc.Width, desc.Height, mpTexture->GetLevelCount(), format, "Compress"))
        Replace(made);
}

// True means that the texture now has the format, also when it had it before. On false the old
// texture is still in place.
bool D3DTexture::ConvertFormat(D3DFORMAT format) {
    if (!mpTexture)
        return false;
    D3DSURFACE_DESC desc{};
    mpTexture->GetLevelDesc(0, &desc);
    if (desc.Format == format)
        return true;
    Windows::IDirect3DTexture8 *made =
        CopyInto(desc.Width, desc.Height, mpTexture->GetLevelCount(), format, "ConvertFormat");
    if (!made)
        return false;
    Replace(made);
    return true;
}

void D3DTexture::Resize(int32_t width, int32_t height) {
    if (!mpTexture || width < 1 || height < 1)
        return;
    D3DSURFACE_DESC desc{};
    mpTexture->GetLevelDesc(0, &desc);
    if (desc.Width == static_cast<uint32_t>(width) && desc.Height == static_cast<uint32_t>(height))
        return;
    // A texture of one level stays that way, while one with several gets a full chain for its new
    // size.
    const uint32_t levels = mpTexture->GetLevelCount() < 2 ? 1 : D3DX_DEFAULT;
    Windows::IDirect3DTexture8 *made = nullptr;
    if (Windows::D3DXCreateTexture(RenderDevice::mpDevice, static_cast<Windows::UINT>(width),
                                   static_cast<Windows::UINT>(height), levels, 0, desc.Format, kManagedPool,
                                   &made) != 0 ||
        !made || !CopyLevel(mpTexture, 0, made, 0)) {
        if (made)
            made->Release();
        ReportFailure("Resize", mName);
        return;
    }
    Replace(made);
    // Replace has already refreshed this flag, so it tells whether the new texture has lower
    // levels to fill.
    if (mbIsMipMapped)
        GenerateMipMaps();
}

// Copies level 0 into a packed array of 32-bit words, mWidth to a row. A texture in another format
// is itself converted first and stays converted, so a compressed one is no longer compressed after
// an edit that goes through here.
bool D3DTexture::ReadTexels(std::vector<uint32_t> &texels) {
    if (!mpTexture)
        return false;
    D3DSURFACE_DESC desc{};
    mpTexture->GetLevelDesc(0, &desc);
    if (desc.Format != D3DFMT_A8R8G8B8 && !ConvertFormat(D3DFMT_A8R8G8B8))
        return false;
    int32_t pitch = 0;
    const uint8_t *bits = Lock(pitch);
    if (!bits)
        return false;
    texels.resize(static_cast<size_t>(mWidth) * mHeight);
    // Copying row by row leaves out the padding that the pitch may add at the end of each row.
    for (uint32_t y = 0; y < mHeight; ++y)
        std::memcpy(texels.data() + static_cast<size_t>(y) * mWidth, bits + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(mWidth) * 4);
    Unlock();
    return true;
}

// The counterpart of ReadTexels, for a texture of 4-byte texels. It changes level 0 alone, which
// is why ShrinkToFit calls GenerateMipMaps afterwards. An array that is too short is refused
// before anything is written.
bool D3DTexture::WriteTexels(const std::vector<uint32_t> &texels) {
    int32_t pitch = 0;
    uint8_t *bits = Lock(pitch);
    if (!bits || texels.size() < static_cast<size_t>(mWidth) * mHeight) {
        Unlock();
        return false;
    }
    for (uint32_t y = 0; y < mHeight; ++y)
        std::memcpy(bits + static_cast<size_t>(y) * pitch, texels.data() + static_cast<size_t>(y) * mWidth,
                    static_cast<size_t>(mWidth) * 4);
    Unlock();
    return true;
}

// Reduces the image step by step until both sides are within their limits. It stops early if the
// texture already fits or has no 32-bit texels.
void D3DTexture::ShrinkToFit(int32_t maxWidth, int32_t maxHeight) {
    if (!mpTexture || maxWidth < 1 || maxHeight < 1)
        return;
    if (static_cast<uint32_t>(maxWidth) >= mWidth && static_cast<uint32_t>(maxHeight) >= mHeight)
        return;
    D3DSURFACE_DESC desc{};
    mpTexture->GetLevelDesc(0, &desc);
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) {
        if (ConsoleBase *console = RenderConsole())
            *console << "ShrinkToFit: texture \"" << mName
                     << "\" has no 32-bit texels; it is kept as it was.\n";
        return;
    }
    int32_t pitch = 0;
    const uint8_t *bits = Lock(pitch);
    if (!bits)
        return;
    int32_t width = static_cast<int32_t>(mWidth), height = static_cast<int32_t>(mHeight);
    std::vector<uint32_t> image(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t texel;
            std::memcpy(&texel, bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4, 4);
            // The fourth byte of an X8R8G8B8 texel is unused: such a texel is opaque.
            image[static_cast<size_t>(y) * width + x] =
                desc.Format == D3DFMT_X8R8G8B8 ? texel | 0xFF000000u : texel;
        }
    Unlock();
    // At least one side is known to be too large here, so one pass is needed before the test. With
    // both sides halved on each pass, 1024 x 512 under a limit of 300 x 300 becomes 512 x 256 and
    // then 256 x 128, so the result can be well below the limit.
    do {
        int32_t newWidth = 0, newHeight = 0;
        image = TextureProcessing::Halve(image, width, height, newWidth, newHeight);
        width = newWidth;
        height = newHeight;
    } while (width > maxWidth || height > maxHeight);

    const uint32_t levels = mpTexture->GetLevelCount() < 2 ? 1 : D3DX_DEFAULT;
    Windows::IDirect3DTexture8 *made = nullptr;
    if (Windows::D3DXCreateTexture(RenderDevice::mpDevice, static_cast<Windows::UINT>(width),
                                   static_cast<Windows::UINT>(height), levels, 0, desc.Format, kManagedPool,
                                   &made) != 0 ||
        !made) {
        ReportFailure("ShrinkToFit", mName);
        return;
    }
    // The flag is saved because Replace overwrites it. Replace must also precede WriteTexels,
    // which locks mpTexture and takes its row length from the refreshed mWidth.
    const bool mipMapped = mbIsMipMapped;
    Replace(made);
    WriteTexels(image);
    if (mipMapped)
        GenerateMipMaps();
}

// Turns a height image into a bump map in the device's bump format. The type check makes a second
// call do nothing, since bump texels must not be read as heights again.
void D3DTexture::MakeBumpMap() {
    if (mType == eType_BumpMap || !mpTexture)
        return;
    // The conversion gives MakeBumpTexels a single known height layout of two bytes a texel, and
    // it also refreshes mWidth and mHeight, used below.
    if (!ConvertFormat(D3DFMT_A8L8))
        return;
    const D3DFORMAT format = RenderDevice::mBumpMapFormat;
    Windows::IDirect3DTexture8 *made = nullptr;
    if (Windows::D3DXCreateTexture(RenderDevice::mpDevice, mWidth, mHeight, 0, 0, format, kManagedPool,
                                   &made) != 0 ||
        !made) {
        ReportFailure("MakeBumpMap", mName);
        return;
    }
    int32_t heightPitch = 0;
    const uint8_t *heights = Lock(heightPitch);
    D3DLOCKED_RECT bumps{};
    // The new texture is not yet owned by this object, so it is locked directly and needs its own
    // flag to decide on the unlock.
    const bool lockedBumps = made->LockRect(0, &bumps, nullptr, 0) == 0 && bumps.pBits;
    const bool made_ = heights && lockedBumps &&
                       TextureProcessing::MakeBumpTexels(heights, heightPitch, static_cast<int32_t>(mWidth),
                                                         static_cast<int32_t>(mHeight), format,
                                                         static_cast<uint8_t *>(bumps.pBits), bumps.Pitch);
    if (lockedBumps)
        made->UnlockRect(0);
    // Both locks end before either texture is released or replaced, on the failing path as well.
    Unlock();
    if (!made_) {
        made->Release();
        ReportFailure("MakeBumpMap", mName);
        return;
    }
    // The type is set only once the bump texels exist, so after a failure the method can be called
    // again.
    mType = eType_BumpMap;
    const bool mipMapped = mbIsMipMapped;
    Replace(made);
    if (mipMapped)
        GenerateMipMaps();
}

// Runs the light map preparation at most once per image. The flag is set before the work, is also
// saved with the texture, and so keeps texels prepared before saving from being prepared again
// after loading. D3DShader_EnvLightmap reads the same flag to choose opaque drawing.
void D3DTexture::PrepareLightmapAlpha() {
    if (mbAlphaHDR)
        return;
    mbAlphaHDR = d_bool(true);
    std::vector<uint32_t> texels;
    if (!mpTexture)
        return;
    if (!ReadTexels(texels)) {
        ReportFailure("PrepareLightmapAlpha", mName);
        return;
    }
    TextureProcessing::PrepareLightmapAlpha(texels);
    WriteTexels(texels);
}

// Classifies the alpha of level 0 without altering the texture. The answer is 0 when there is no
// texture, when the format is not one of those handled below, or when a copy or lock fails;
// otherwise it comes from ClassifyAlpha.
int32_t D3DTexture::AnalyzeAlpha() {
    if (!mpTexture)
        return 0;
    D3DSURFACE_DESC desc{};
    mpTexture->GetLevelDesc(0, &desc);
    Windows::IDirect3DTexture8 *source = mpTexture;
    Windows::IDirect3DTexture8 *temporary = nullptr;
    const bool alphaFormat = desc.Format == D3DFMT_A8 || desc.Format == D3DFMT_A8L8 ||
                             desc.Format == D3DFMT_DXT2 || desc.Format == D3DFMT_DXT3 ||
                             desc.Format == D3DFMT_DXT4 || desc.Format == D3DFMT_DXT5;
    if (alphaFormat) {
        // ReadTexels would convert the texture for good, so a one-level temporary copy is used for
        // the formats that need decoding.
        temporary = CopyInto(desc.Width, desc.Height, 1, D3DFMT_A8R8G8B8, "AnalyzeAlpha");
        if (!temporary)
            return 0;
        source = temporary;
    } else if (desc.Format != D3DFMT_A8R8G8B8) {
        return 0;
    }
    D3DLOCKED_RECT locked{};
    int32_t answer = 0;
    if (source->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) == 0 && locked.pBits) {
        std::vector<uint32_t> texels(static_cast<size_t>(desc.Width) * desc.Height);
        for (uint32_t y = 0; y < desc.Height; ++y)
            std::memcpy(texels.data() + static_cast<size_t>(y) * desc.Width,
                        static_cast<const uint8_t *>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        static_cast<size_t>(desc.Width) * 4);
        // The texels are already copied, so the lock ends before the classification starts.
        source->UnlockRect(0);
        answer = TextureProcessing::ClassifyAlpha(texels);
    }
    if (temporary)
        temporary->Release();
    return answer;
}

// Repeats DilatePass over the texels, up to kDilatePasses times. Each pass reads one array and
// writes the other, so texels filled in a pass do not feed their neighbours in that same pass.
void D3DTexture::DilateEdges() {
    std::vector<uint32_t> texels, next;
    if (!ReadTexels(texels))
        return;
    const int32_t width = static_cast<int32_t>(mWidth), height = static_cast<int32_t>(mHeight);
    for (int32_t pass = 0; pass < TextureProcessing::kDilatePasses; ++pass) {
        const int32_t filled = TextureProcessing::DilatePass(texels, next, width, height);
        // The swap comes before the early exit, so texels holds the output of the latest pass when
        // it is written back.
        texels.swap(next);
        if (filled == 0)
            break;
    }
    WriteTexels(texels);
}

// Blurs level 0 with a kernel applied in two passes, and prints the kernel size and the time
// taken. Amounts below 0.01, and kernels whose size comes out below 2, leave the texture
// unchanged.
void D3DTexture::Blur(float amount) {
    if (amount < 0.01f)
        return;
    Windows::LARGE_INTEGER start{}, end{}, frequency{};
    Windows::QueryPerformanceCounter(&start);
    // The array has room for a centre weight and kBlurKernelHalf weights on each side.
    float weights[2 * TextureProcessing::kBlurKernelHalf + 1];
    const int32_t radius = TextureProcessing::BlurKernel(amount, weights);
    if (ConsoleBase *console = ConsoleFor())
        *console << "Kernel size: " << radius << "\n";
    if (radius < 2)
        return;
    std::vector<uint32_t> texels, next;
    if (!ReadTexels(texels))
        return;
    const int32_t width = static_cast<int32_t>(mWidth), height = static_cast<int32_t>(mHeight);
    // The second pass reads the output of the first and writes back into texels. Splitting the
    // kernel this way costs two short rows of weights a texel instead of a full square.
    TextureProcessing::BlurPass(texels, next, width, height, weights, radius, true);
    TextureProcessing::BlurPass(next, texels, width, height, weights, radius, false);
    WriteTexels(texels);
    Windows::QueryPerformanceCounter(&end);
    Windows::QueryPerformanceFrequency(&frequency);
    // A zero frequency would divide by zero, so the time is then given as 0.
    const float seconds = frequency.QuadPart ? static_cast<float>(end.QuadPart - start.QuadPart) /
                                                   static_cast<float>(frequency.QuadPart)
                                             : 0.0f;
    if (ConsoleBase *console = ConsoleFor())
        *console << "Blur: " << seconds << " seconds.\n";
}

// Writes one level as 32-bit texels to the destination, which needs width * height * 4 bytes with
// no row padding. A size smaller than the level is refused, and so is a level that does not exist.
// On failure the destination is not written.
void D3DTexture::ReadPixels(int32_t level, uint8_t *destination, int32_t width, int32_t height) {
    UploadPendingImage();
    int32_t levelWidth = 0, levelHeight = 0;
    GetLevelSize(level, levelWidth, levelHeight);
    if (!mpTexture || !destination || levelWidth < 1 || width < levelWidth || height < levelHeight)
        return;
    // The copy through a temporary texture converts any format to 32-bit texels and leaves this
    // one as it is.
    Windows::IDirect3DTexture8 *made = nullptr;
    if (Windows::D3DXCreateTexture(RenderDevice::mpDevice, static_cast<Windows::UINT>(width),
                                   static_cast<Windows::UINT>(height), 1, 0, D3DFMT_A8R8G8B8, kManagedPool,
                                   &made) != 0 ||
        !made)
        return;
    D3DLOCKED_RECT locked{};
    if (CopyLevel(mpTexture, static_cast<uint32_t>(level), made, 0) &&
        made->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) == 0 && locked.pBits) {
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(destination + static_cast<size_t>(y) * width * 4,
                        static_cast<const uint8_t *>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        static_cast<size_t>(width) * 4);
        made->UnlockRect(0);
    }
    made->Release();
}

namespace {

// Formats one library message for the console. vsnprintf cuts it at 4099 characters plus the
// terminator, and null module or format strings are replaced by empty ones. The argument list is
// used up here, so a caller cannot read it again.
void WriteTiffReport(const char *kind, const char *module, const char *format, va_list arguments) {
    char message[4100];
    std::vsnprintf(message, sizeof message, format ? format : "", arguments);
    if (ConsoleBase *console = ConsoleFor())
        *console << "TIFF " << kind << " (module " << (module ? module : "") << "): " << message << "\n";
}

} // namespace

// This has the signature libtiff expects of a message handler, so it is given no texture and
// reports the module name instead.
void D3DTexture::TiffErrorHandler(const char *module, const char *format, va_list arguments) {
    WriteTiffReport("error", module, format, arguments);
}

void D3DTexture::TiffWarningHandler(const char *module, const char *format, va_list arguments) {
    WriteTiffReport("warning", module, format, arguments);
}

// ---- Reflection and files ----

MetaClassDescription *D3DTexture::InternalGetMetaClassDescription() {
    using T = D3DTexture;
    // The operation and member records are static because they must outlive this lambda. The
    // Direct3D pointer, the lock flag and the waiting bytes are not registered: they are run-time
    // state, and MetaOperation_Serialize handles the image separately.
    return MetaHelpers::Register<T>([](MetaClassDescription &description) {
        description.mpExt = "d3dtx";
        description.mpDescription = "D3D Texture File";
        static MetaOperationDescription length, addToChore, agentInst, serialize;
        MetaHelpers::InstallOperation(description, length, MetaOp_GetLengthID, &T::MetaOperation_GetLength);
        MetaHelpers::InstallOperation(description, addToChore, Meta_AddToChore, &T::MetaOperation_AddToChore);
        MetaHelpers::InstallOperation(description, agentInst, MetaOp_AddToChoreAgentInst,
                                      &T::MetaOperation_AddToChoreAgentInst);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &T::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<String> name, importName;
        static MetaHelpers::MemberStorage<d_bool> hasData, mipMapped, filtered, alphaHDR;
        static MetaHelpers::MemberStorage<uint32_t> levels, format, width, height;
        static MetaHelpers::MemberStorage<int32_t> type;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<T>(&T::mName));
        MetaHelpers::AddMember(description, importName, "mImportName",
                               MetaHelpers::MemberOffset<T>(&T::mImportName));
        MetaHelpers::AddMember(description, hasData, "mbHasTextureData",
                               MetaHelpers::MemberOffset<T>(&T::mbHasTextureData));
        MetaHelpers::AddMember(description, mipMapped, "mbIsMipMapped",
                               MetaHelpers::MemberOffset<T>(&T::mbIsMipMapped));
        MetaHelpers::AddMember(description, filtered, "mbIsFiltered",
                               MetaHelpers::MemberOffset<T>(&T::mbIsFiltered));
        MetaHelpers::AddMember(description, levels, "mNumMipLevels",
                               MetaHelpers::MemberOffset<T>(&T::mNumMipLevels));
        MetaHelpers::AddMember(description, format, "mD3DFormat",
                               MetaHelpers::MemberOffset<T>(&T::mD3DFormat));
        MetaHelpers::AddMember(description, width, "mWidth", MetaHelpers::MemberOffset<T>(&T::mWidth));
        MetaHelpers::AddMember(description, height, "mHeight", MetaHelpers::MemberOffset<T>(&T::mHeight));
        MetaHelpers::AddMember(description, type, "mType", MetaHelpers::MemberOffset<T>(&T::mType));
        MetaHelpers::AddMember(description, alphaHDR, "mbAlphaHDR",
                               MetaHelpers::MemberOffset<T>(&T::mbAlphaHDR));
    });
}

// Answers -1 as the length, a value no real duration has.
void D3DTexture::MetaOperation_GetLength(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                         void *pArgs) {
    if (pArgs)
        *static_cast<float *>(pArgs) = -1.0f;
}

// Adds five animatable texture-coordinate controls to a chore resource, each named after the
// texture: for a texture "wall" the first is "wall:Move U".
void D3DTexture::MetaOperation_AddToChore(void *pObj, const MetaClassDescription *,
                                          const MetaMemberDescription *, void *pArgs) {
    auto *texture = static_cast<D3DTexture *>(pObj);
    auto *resource = static_cast<ChoreResource *>(pArgs);
    if (!texture || !resource)
        return;
    struct Parameter {
        const char *mpName;
        float mMin, mMax, mDefault;
    };
    static constexpr Parameter kParameters[] = {
        {"Move U", -1.0f, 1.0f, 0.0f}, {"Move V", -1.0f, 1.0f, 0.0f},     {"Scale U", 0.0f, 2.0f, 1.0f},
        {"Scale V", 0.0f, 2.0f, 1.0f}, {"Rotate", -180.0f, 180.0f, 0.0f},
    };
    for (const Parameter &parameter : kParameters) {
        const String name = texture->mName + ":" + parameter.mpName;
        // A control that already exists is left alone, so adding the texture again keeps its keys
        // and limits.
        if (resource->mControlAnimation.FindValue(name))
            continue;
        KeyframedValue<float> *value = resource->CreateKeyedControllValue(name);
        value->mFlags |= AnimationValueInterfaceBase::kMeshValue;
        value->mMinVal = parameter.mMin;
        value->mMaxVal = parameter.mMax;
        // One key at time 0 holds the neutral value, 1 for the scales and 0 for the rest, so a new
        // control does not alter the mapping.
        value->SetValue(0.0f, parameter.mDefault, d_bool(true));
    }
}

void D3DTexture::MetaOperation_AddToChoreAgentInst(void *, const MetaClassDescription *,
                                                   const MetaMemberDescription *, void *) {}

// Serialises the members first and the image after them. Reading depends on that order, because
// ReadImage decodes with the size, format and mip flag just read, and the image is present in the
// stream only when mbHasTextureData says so.
void D3DTexture::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs) {
    auto *texture = static_cast<D3DTexture *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!texture || !stream)
        return;
    if (stream->mMode == MetaStream::eMode_Write && texture->mbHasTextureData && !texture->mpTexture &&
        texture->mPendingImage.empty()) {
        // Nothing can be written for a texture whose image is gone: the file says it has none.
        if (ConsoleBase *console = RenderConsole())
            *console << "D3DTexture: \"" << texture->mName << "\" has no image; it is written without one.\n";
        // The flag has to change before the members are written below, or the file would announce
        // an image that does not follow.
        texture->mbHasTextureData = d_bool(false);
    }
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (stream->HasFailed() || !texture->mbHasTextureData)
        return;
    if (stream->mMode == MetaStream::eMode_Read)
        texture->ReadImage(*stream);
    else
        texture->WriteImage(*stream);
}

// Reads a byte count and then that many bytes of an encoded image. With a device the texture is
// made at once; without one the bytes are kept for UploadPendingImage. Each failure clears
// mbHasTextureData.
bool D3DTexture::ReadImage(MetaStream &stream) {
    // ClearData would be wrong here, as it would also wipe the size, format and type that have
    // just been read.
    if (mpTexture) {
        mpTexture->Release();
        mpTexture = nullptr;
    }
    std::vector<uint8_t>().swap(mPendingImage);
    mbLocked = false;
    int32_t size = 0;
    stream.serialize_number(size);
    // The count comes from the file, so it is checked before a buffer of that size is allocated.
    if (stream.HasFailed() || !stream.CheckCount(size, 1, "image bytes") || size < 1 ||
        size > kMaxImageBytes) {
        if (!stream.HasFailed())
            stream.Fail("D3DTexture: bad image byte count");
        mbHasTextureData = d_bool(false);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (stream.serialize_bytes(bytes.data(), size) != size || stream.HasFailed()) {
        mbHasTextureData = d_bool(false);
        return false;
    }
    bool read = false;
    if (RenderDevice::mpDevice) {
        read = MakeTextureFromImage(bytes);
    } else if (Windows::D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<Windows::UINT>(size), nullptr) == 0) {
        // No device to upload to: the image waits, checked, and the members keep what the file says.
        mPendingImage = std::move(bytes);
        read = true;
    } else if (ConsoleBase *console = RenderConsole(ConsoleBase::kError)) {
        *console << "D3DTexture: the image of \"" << mName << "\" cannot be read.\n";
    }
    if (!read) {
        mbHasTextureData = d_bool(false);
        mNumMipLevels = 0;
        stream.Fail("D3DTexture: image cannot be decoded");
    }
    return read;
}

// Decodes an encoded image to the size and format the members record. The caller must have let go
// of any earlier texture, because mpTexture is overwritten without a release.
bool D3DTexture::MakeTextureFromImage(const std::vector<uint8_t> &bytes) {
    Windows::IDirect3DTexture8 *texture = nullptr;
    if (Windows::D3DXCreateTextureFromFileInMemoryEx(RenderDevice::mpDevice, bytes.data(),
                                                     static_cast<Windows::UINT>(bytes.size()), mWidth, mHeight,
                                                     mbIsMipMapped ? D3DX_DEFAULT : 1, 0, mD3DFormat, kManagedPool,
                                                     D3DX_DEFAULT, 0, 0, nullptr, nullptr, &texture) != 0 ||
        !texture) {
        if (ConsoleBase *console = RenderConsole(ConsoleBase::kError))
            *console << "D3DTexture: the image of \"" << mName << "\" cannot be read.\n";
        return false;
    }
    mpTexture = texture;
    mNumMipLevels = texture->GetLevelCount();
    if (mbIsMipMapped) {
        // Files of 32-bit texels give their first level only: the chain is made again from it.
        EnsureMipChain("D3DTexture");
        // EnsureMipChain returns early when the number of levels is already full, even if only the
        // first holds an image, so the filtering is done here in either case.
        GenerateMipMaps();
    }
    return true;
}

// Does its work only when an image waits, no texture exists and a device is there; otherwise it
// returns at little cost, so accessors can call it freely.
void D3DTexture::UploadPendingImage() {
    if (mPendingImage.empty() || mpTexture || !RenderDevice::mpDevice)
        return;
    const std::vector<uint8_t> bytes = std::move(mPendingImage);
    // The waiting bytes are gone before decoding starts, so an image that fails is not tried again
    // on the next access.
    std::vector<uint8_t>().swap(mPendingImage);
    if (!MakeTextureFromImage(bytes)) {
        mbHasTextureData = d_bool(false);
        mNumMipLevels = 0;
    }
}

// Writes a byte count and then the image, as ReadImage expects. The caller makes sure that a
// texture or waiting bytes exist, since the code below uses mpTexture unchecked.
bool D3DTexture::WriteImage(MetaStream &stream) {
    if (!mpTexture && !mPendingImage.empty()) {
        // An image that waits for a device goes back into the file as it came.
        int32_t size = static_cast<int32_t>(mPendingImage.size());
        stream.serialize_number(size);
        stream.serialize_bytes(mPendingImage.data(), size);
        return true;
    }
    // The file holds the texture in the size and format its members record; a texture that differs
    // from them is copied into one that does.
    D3DSURFACE_DESC desc{};
    mpTexture->GetLevelDesc(0, &desc);
    Windows::IDirect3DTexture8 *image = mpTexture;
    const uint32_t levels = mbIsMipMapped ? D3DX_DEFAULT : 1;
    // The last term compares whether there is a chain at all and not the exact number of levels.
    const bool matches = desc.Width == mWidth && desc.Height == mHeight && desc.Format == mD3DFormat &&
                         (mpTexture->GetLevelCount() > 1) == static_cast<bool>(mbIsMipMapped);
    if (!matches) {
        image = nullptr;
        if (Windows::D3DXCreateTexture(RenderDevice::mpDevice, mWidth, mHeight, levels, 0, mD3DFormat,
                                       kManagedPool, &image) != 0 ||
            !image || !CopyLevel(mpTexture, 0, image, 0)) {
            // Members no texture can be made of (a damaged file's, whose image was read all the
            // same): the texture goes as it is, and reads back with them as it did.
            if (image)
                image->Release();
            image = mpTexture;
        } else if (image->GetLevelCount() > 1) {
            // Only level 0 was copied into the temporary texture, so its lower levels are filtered
            // from it before saving.
            Windows::D3DXFilterTexture(image, nullptr, 0, D3DX_FILTER_BOX);
        }
    }
    Windows::ID3DXBuffer *buffer = nullptr;
    const bool encoded =
        image && Windows::D3DXSaveTextureToFileInMemory(&buffer, D3DXIFF_DDS, image, nullptr) == 0 && buffer;
    // The encoded bytes are in their own buffer by now, so a temporary texture can go, while
    // mpTexture must keep its reference.
    if (image && image != mpTexture)
        image->Release();
    int32_t size = encoded ? static_cast<int32_t>(buffer->GetBufferSize()) : 0;
    if (!encoded) {
        // The members already written say an image follows: the stream fails rather than carry a
        // file that cannot be read back.
        if (ConsoleBase *console = RenderConsole(ConsoleBase::kError))
            *console << "D3DTexture: the image of \"" << mName << "\" cannot be encoded.\n";
        stream.Fail("D3DTexture: image not written");
        return false;
    }
    stream.serialize_number(size);
    stream.serialize_bytes(buffer->GetBufferPointer(), size);
    buffer->Release();
    return true;
}
