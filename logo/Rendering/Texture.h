#pragma once
// The logo library's texture: an image file decoded into a pixel buffer it owns, described as a
// table of mip-level records, and sent to GL lazily, the first time it is used in a context.
#include "logo/Core/BaseObject.h"
#include "logo/Rendering/BasicTexture.h"

#include <cstdint>

// One mip level: where it lies in the pixel buffer, its row bytes and size, and its state.
struct TextureLevel {
    uint8_t *data = nullptr;
    uint32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hasData = 0;
    int32_t uploaded = 0;
};

namespace Tovik {

class Texture : public Entity, public BasicTexture {
public:
    // The largest image side the loader takes; larger images are refused.
    static constexpr int32_t kMaxImageSide = 4096;
    static constexpr uint32_t kMaxLevels = 15;

    Texture() = default;
    ~Texture() override;

    // Decides once, at the first load or upload, which texture extensions to use; runs again when
    // called. The GL_GENERATE_MIPMAP parameter name it chose, 0 for none.
    static void ProbeTextureExtensions();
    static uint32_t GenerateMipmapParam();
    // The next load or upload decides again.
    static void ForgetTextureExtensions();

    BaseObject *Cast(uint32_t tag) override;

    // Reads the file at the path (no lookup) and decodes it: this texture, or null when the file
    // cannot be read or decoded, in which case this texture has been destroyed.
    Texture *LoadFromFile(const char *path);
    // The same for an image file held in memory.
    Texture *LoadFromMemory(const uint8_t *data, uint32_t length);

    // Level 0's size: after a load the image's size raised to powers of two.
    int32_t GetWidth() const { return mLevels[0].width; }
    int32_t GetHeight() const { return mLevels[0].height; }
    const TextureLevel &GetLevel(uint32_t index) const { return mLevels[index]; }
    uint32_t GetLevelCount() const { return mLevelCount; }
    uint32_t GetFormat() const { return mFormat; }
    uint32_t GetType() const { return mType; }

    void upload(const GLContextRef &context) override;
    void update(const GLContextRef &context) override;
    void MarkDirty() { mDirty = 1; }

private:
    // Lays out the levels of an image of the size and allocates the buffer for them; false when the
    // buffer cannot be allocated.
    bool BuildLevels(uint32_t bytesPerPixel, int32_t width, int32_t height, bool fullChain);
    bool AllocRawData(uint64_t size);
    // Sends the levels holding data; the highest level index sent, -1 for none.
    int32_t UploadLevels(TextureLevel *levels, uint32_t target, bool isNew);
    // Decodes into level 0; false when the image cannot be decoded.
    bool Decode(const uint8_t *data, uint32_t length);

    int32_t mDirty = 0;
    uint8_t *mRawData = nullptr;
    uint32_t mRawSize = 0;
    int32_t mOwnsRawData = 0;
    uint32_t mInternalFormat = 0;
    uint32_t mFormat = 0;
    uint32_t mType = 0;
    uint32_t mLevelCount = 0;
    TextureLevel mLevels[kMaxLevels];
};

} // namespace Tovik
