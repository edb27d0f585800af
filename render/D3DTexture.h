#pragma once
// The texture resource (".d3dtx"): one named Direct3D texture and the facts about it that files,
// caches and scripts see. A file holds the members followed by the texture's image as a DDS file.
// Textures are also imported from image files, made in code (font pages, the render device's own
// textures) and processed in place (compression, format conversion, shrinking, bump maps, light-map
// alpha, dilation, blur). A processing step that cannot finish keeps the texture it had.
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DTexture8.h"
#include "core/Color.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"

class MetaMemberDescription;
class MetaStream;

class D3DTexture {
public:
    // Origins of the contents (mType).
    enum : int32_t {
        eType_Loaded = 0,
        eType_Blank = 1,
        eType_BumpMap = 2,
    };

    D3DTexture() = default;
    ~D3DTexture();
    // A copy holds its own reference to the Direct3D texture.
    D3DTexture(const D3DTexture &other);
    D3DTexture &operator=(const D3DTexture &other);

    // Loads an image file (DDS or what the image importer reads); false, with a console line, when
    // it cannot be loaded. The path is remembered either way.
    bool Import(const char *path, bool mipMapped, bool compress);
    // The same for a name that game data or a script gives: the file is read confined beneath the
    // working folder (see ConfinedOpen), an absolute path only when it lies there. A link that leads
    // out, or a FIFO, fails as a file that cannot be loaded.
    bool ImportFromGameFolder(const char *path, bool mipMapped, bool compress);
    // Writes the texture as a DDS file; the D3DX result (0 on success).
    Windows::HRESULT Export(const char *path);
    // An empty A8R8G8B8 texture with one level or a full chain. False when the device cannot make it.
    bool Create(int32_t width, int32_t height, bool flag, bool mipMapped);
    // A 4 x 4 texture of the colour (each channel × 254); alpha bytes are left as made.
    bool CreateSolidColor(const Color &color);
    // One zero-filled A8R8G8B8 level.
    bool CreateBlank(int32_t width, int32_t height);
    void RefreshInfo();
    void GenerateMipMaps();
    // Level 0's texels and row pitch; null when there is no texture or it cannot be locked.
    uint8_t *Lock(int32_t &pitch);
    void Unlock();
    void ReleaseTexture();
    int32_t GetLevelCount() const;
    void GetLevelSize(int32_t level, int32_t &width, int32_t &height) const;
    bool IsCompressed() const;

    // Processing, each in place.
    void Compress();
    bool ConvertFormat(D3DFORMAT format);
    void Resize(int32_t width, int32_t height);
    void ShrinkToFit(int32_t maxWidth, int32_t maxHeight);
    void MakeBumpMap();
    void PrepareLightmapAlpha();
    int32_t AnalyzeAlpha();
    void DilateEdges();
    void Blur(float amount);
    void ReadPixels(int32_t level, uint8_t *destination, int32_t width, int32_t height);

    // Console reports of an image library's errors and warnings ("TIFF error (module <module>): ...").
    static void TiffErrorHandler(const char *module, const char *format, va_list arguments);
    static void TiffWarningHandler(const char *module, const char *format, va_list arguments);

    // The Direct3D texture; an image read while no device existed is made into it first, once a
    // device does.
    Windows::IDirect3DTexture8 *GetD3DTexture();
    // Whether an image read without a device waits for one.
    bool HasPendingImage() const { return !mPendingImage.empty(); }
    bool IsLocked() const { return mbLocked; }

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_GetLength(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    // The texture-animation values "<name>:Move U", "Move V", "Scale U", "Scale V" and "Rotate" of
    // the chore resource (pArgs) that do not exist yet.
    static void MetaOperation_AddToChore(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *pClass,
                                                  const MetaMemberDescription *pMember, void *pArgs);
    // The members, then (with texture data) an int32 byte count and a DDS file of the texture.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

    String mName;
    String mImportName;
    bool mbLocked = false;
    d_bool mbHasTextureData;
    d_bool mbIsMipMapped = d_bool(true);
    d_bool mbIsFiltered = d_bool(true);
    uint32_t mNumMipLevels = 0;
    uint32_t mD3DFormat = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    Windows::IDirect3DTexture8 *mpTexture = nullptr;
    int32_t mType = eType_Loaded;
    d_bool mbAlphaHDR;

private:
    // Releases the Direct3D texture and clears what is known of its data.
    void ClearData();
    // Takes the new texture in place of the old one and refreshes the facts.
    void Replace(Windows::IDirect3DTexture8 *texture);
    // Replaces a texture of fewer levels than a full chain with one of a full chain made from its
    // first level.
    void EnsureMipChain(const char *operation);
    // Makes the imported texture this one's, with the chain and compression asked for.
    void TakeImported(Windows::IDirect3DTexture8 *texture, bool mipMapped, bool compress);
    // Level 0 as A8R8G8B8 words; false (with nothing changed) when it cannot be read.
    bool ReadTexels(std::vector<uint32_t> &texels);
    bool WriteTexels(const std::vector<uint32_t> &texels);
    // A new texture of the size, format and level count with this texture's levels copied in;
    // null, with a console line naming the operation, when any copy fails.
    Windows::IDirect3DTexture8 *CopyInto(uint32_t width, uint32_t height, uint32_t levels, D3DFORMAT format,
                                         const char *operation) const;
    bool ReadImage(MetaStream &stream);
    bool WriteImage(MetaStream &stream);
    // Makes the Direct3D texture from an image file's bytes; false, with a console line, when the
    // device cannot read them.
    bool MakeTextureFromImage(const std::vector<uint8_t> &bytes);
    // Makes the waiting image into the texture when a device exists.
    void UploadPendingImage();

    // The image of a file read without a device (a headless run has none): checked as a device
    // would read it, kept until one exists, and written back as it came.
    std::vector<uint8_t> mPendingImage;
};
