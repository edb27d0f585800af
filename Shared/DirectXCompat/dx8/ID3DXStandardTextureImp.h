#pragma once
// The texture that holds its pixels in process memory (every level of every face in one block) and
// sends them to OpenGL when it is first bound in a group of contexts, and again after they change.
// It is what CreateTexture and the D3DX file functions return, the texture stages' default texture,
// the picture of the back buffer and each buffer of an updated texture.
#include "Shared/DirectXCompat/dx8/ID3DXTextureImp.h"

#include <string>

namespace Tovik {

class IDirect3DSurfaceImp;

// One level of one face: pixels (or S3TC blocks) inside the texture's block or a surface's pixels.
struct TextureLevel {
    uint8_t *data = nullptr;
    // Bytes per row of pixels, or the byte size of the level's blocks when compressed.
    uint32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool present = false;
    bool uploaded = false;
};

// The creation parameters, in the order of D3DXCreateTextureFromFileInMemoryEx's.
struct TextureCreateParams {
    Windows::UINT Width = 0;
    Windows::UINT Height = 0;
    Windows::UINT MipLevels = 0;
    Windows::DWORD Usage = 0;
    D3DFORMAT Format = 0;
    Windows::UINT Pool = 0;
    Windows::DWORD Filter = 0;
    Windows::DWORD MipFilter = 0;
    D3DCOLOR ColorKey = 0;
    D3DXIMAGE_INFO *info = nullptr;
    void *palette = nullptr;
};

// MipLevels asking only for the image's size, without pixels.
constexpr Windows::UINT kMipLevelsSizeOnly = static_cast<Windows::UINT>(-2);

class ID3DXStandardTextureImp : public ID3DXTextureImp {
public:
    static constexpr int32_t kMaxLevels = 15;
    static constexpr int32_t kMaxFaces = 6;

    ID3DXStandardTextureImp();
    ~ID3DXStandardTextureImp() override;

    // What the card offers textures is read from the first context used; once the device's context
    // is gone, the next device's context is read anew.
    static void ForgetTextureCapabilities();

    // The present levels of face 0.
    Windows::DWORD GetLevelCount() override;
    Windows::HRESULT GetLevelDesc(Windows::UINT level, D3DSURFACE_DESC *desc) override;
    // A surface over the level's pixels: locking it writes straight into the texture.
    Windows::HRESULT GetSurfaceLevel(Windows::UINT level, Windows::IDirect3DSurface8 **surface) override;
    void upload(const GLContextRef &context) override;
    void refresh(const GLContextRef &context) override;

    // The file the texture was read from, named when GL refuses to make it.
    void SetSourceName(const char *name) { mSourceName = name ? name : ""; }
    const std::string &SourceName() const { return mSourceName; }

    void MarkDirty() { mDirty = true; }
    bool IsDirty() const { return mDirty; }

    // An empty texture of the params' size and format (cleared to zero), with levels down to the
    // params' MipLevels (0: a full chain).
    void InitEmpty(IDirect3DDeviceImp *device, const TextureCreateParams &params);
    // One level filled with a 16- or 32-bit value, made in GL at once.
    void InitSolid(IDirect3DDeviceImp *device, const TextureCreateParams &params, uint32_t fill);
    // A rectangle texture that shows the surface's own pixels.
    void InitFromSurface(IDirect3DDeviceImp *device, IDirect3DSurfaceImp *surface, const TextureCreateParams &params);
    // Fills the texture from an image file held in memory (DDS, or what the image importer reads).
    void ImportImage(IDirect3DDeviceImp *device, const uint8_t *data, uint32_t size, const TextureCreateParams &params);

    // The GL formats of a Direct3D format; throws "format not supported".
    void SetGLFormat(D3DFORMAT format);
    void SetGLFormats(GLint internalFormat, GLenum format, GLenum type);
    // Levels of uncompressed pixels (a chain halving down to 1 x 1 when asked, at most 15), with a
    // new owned block for them; throws "No mem for raw data!".
    void AllocateLevels(uint32_t bytesPerPixel, uint32_t width, uint32_t height, bool chain, uint32_t maxLevels = 0);
    // Levels of S3TC blocks of the format.
    void AllocateBlockLevels(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t levels);
    void AllocatePixels(uint64_t size);
    void FreePixels();
    // Scales level 0 to the size (uncompressed textures that own their block).
    void ScaleBaseLevel(uint32_t width, uint32_t height);
    // The first present level that fits the size becomes level 0.
    void DropLargerLevels(uint32_t width, uint32_t height);

    TextureLevel *Face(int32_t face);
    TextureLevel &Level(int32_t face, int32_t level) { return Face(face)[level]; }
    int32_t LevelCount() const { return mLevelCount; }
    void SetLevelCount(int32_t count) { mLevelCount = count; }
    int32_t FaceCount() const { return mTarget == GL_TEXTURE_CUBE_MAP ? kMaxFaces : 1; }
    void UseCubeMap() { mTarget = GL_TEXTURE_CUBE_MAP; }
    uint8_t *PixelBuffer() const { return mPixels; }
    uint32_t PixelBufferSize() const { return mPixelsSize; }
    bool Compressed() const { return mCompressed; }
    void SetCompressed(bool compressed) { mCompressed = compressed; }
    bool GLCompresses() const { return mGLCompresses; }
    void SetGLCompresses(bool compresses) { mGLCompresses = compresses; }
    bool CompressionRequested() const { return mCompressionRequested; }
    GLint GLInternalFormat() const { return mInternalFormat; }
    GLenum GLFormat() const { return mFormat; }
    GLenum GLType() const { return mType; }
    void SetDescriptionSize(uint32_t width, uint32_t height, D3DFORMAT format);

    // Sends the face's present levels (all of them, or only those not yet sent when full); the
    // highest index sent, or -1.
    int32_t UploadLevels(TextureLevel *face, GLenum target, bool full);

private:
    void LayOutFaces(uint64_t faceBytes);
    // Says once, naming the texture, that GL refused a face's first level.
    void ReportRefusedBaseLevel();

    bool mDirty = false;
    bool mSharedStorage = false;
    bool mGLCompresses = false;
    uint8_t *mPixels = nullptr;
    uint32_t mPixelsSize = 0;
    bool mOwnsPixels = false;
    GLint mInternalFormat = GL_RGBA8;
    GLenum mFormat = GL_BGRA;
    GLenum mType = GL_UNSIGNED_INT_8_8_8_8_REV;
    int32_t mLevelCount = 0;
    TextureLevel mLevels[kMaxLevels * kMaxFaces];
    TextureLevel *mFaces[kMaxFaces] = {};
    bool mCompressionRequested = false;
    bool mCompressed = false;
    std::string mSourceName;
    bool mRefusalReported = false;
    // The surfaces of levels 1 and up (level 0's is the base's).
    IDirect3DSurfaceImp *mLevelSurfaces[kMaxLevels] = {};
};

// Whether the card offers S3TC (read with the other texture capabilities on first use).
bool TextureS3TCAvailable();

// D3DX texture creation; 0 or -2020.
Windows::HRESULT D3DXCreateTextureFromFileInMemoryEx(Windows::IDirect3DDevice8 *device, const void *data,
                                                     Windows::UINT size, Windows::UINT width, Windows::UINT height,
                                                     Windows::UINT mipLevels, Windows::DWORD usage, D3DFORMAT format,
                                                     Windows::UINT pool, Windows::DWORD filter, Windows::DWORD mipFilter,
                                                     D3DCOLOR colorKey, D3DXIMAGE_INFO *info, void *palette,
                                                     Windows::IDirect3DTexture8 **texture);
Windows::HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(Windows::IDirect3DDevice8 *device, const void *data,
                                                         Windows::UINT size, Windows::UINT edge, Windows::UINT mipLevels,
                                                         Windows::DWORD usage, D3DFORMAT format, Windows::UINT pool,
                                                         Windows::DWORD filter, Windows::DWORD mipFilter,
                                                         D3DCOLOR colorKey, D3DXIMAGE_INFO *info, void *palette,
                                                         Windows::IDirect3DTexture8 **texture);
// The file functions read a file that game data names: only beneath the game's folders (see
// GameFolderRead); a link that leads out, or a FIFO, fails as a file that is not there.
Windows::HRESULT D3DXCreateTextureFromFileEx(Windows::IDirect3DDevice8 *device, const char *path, Windows::UINT width,
                                             Windows::UINT height, Windows::UINT mipLevels, Windows::DWORD usage,
                                             D3DFORMAT format, Windows::UINT pool, Windows::DWORD filter,
                                             Windows::DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO *info,
                                             void *palette, Windows::IDirect3DTexture8 **texture);
Windows::HRESULT D3DXCreateTextureFromFile(Windows::IDirect3DDevice8 *device, const char *path,
                                           Windows::IDirect3DTexture8 **texture);
Windows::HRESULT D3DXGetImageInfoFromFile(const char *path, D3DXIMAGE_INFO *info);
// Without a device: 0, with the image's size, when the bytes hold an image that the texture
// creation reads whole (a DDS file with every level it names, or an image the importer decodes);
// -2020 otherwise.
Windows::HRESULT D3DXGetImageInfoFromFileInMemory(const void *data, Windows::UINT size, D3DXIMAGE_INFO *info);

} // namespace Tovik

// The published D3DX functions, where the engine finds the others.
namespace Windows {
using Tovik::D3DXCreateCubeTextureFromFileInMemoryEx;
using Tovik::D3DXCreateTextureFromFile;
using Tovik::D3DXCreateTextureFromFileEx;
using Tovik::D3DXCreateTextureFromFileInMemoryEx;
using Tovik::D3DXGetImageInfoFromFile;
using Tovik::D3DXGetImageInfoFromFileInMemory;
} // namespace Windows
