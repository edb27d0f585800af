/*
 * Creates textures through the device, rebuilds smaller mip levels on the CPU and saves textures
 * as DDS data. Filtering and saving reach the pixels through StandardTexture, and fail when the
 * object is of another class. Filtering decodes a level to 32-bit pixels, averages them and
 * encodes the result in the texture's own format, so block-compressed and plain textures share one
 * path. Both save functions accept only the DDS file type and leave the encoding to the DDS code.
 */
#include "Shared/DirectXCompat/dx8/D3DXTexture.h"

#include "Shared/DirectXCompat/dx8/DDSReader.h"
#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "Shared/DirectXCompat/dx8/PixelConversion.h"
#include "Shared/Elements/FilenameUtils.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Tovik {
namespace {

// Gives null for a null pointer as well as for a texture of another class, so callers need just
// one test.
ID3DXStandardTextureImp *StandardTexture(Windows::IDirect3DBaseTexture8 *texture) {
    return dynamic_cast<ID3DXStandardTextureImp *>(texture);
}

// The rows of a level: the pitch of its pixels, or of one row of its blocks.
uint32_t RowPitch(ID3DXStandardTextureImp &texture, const TextureLevel &level) {
    // A compressed level's pitch field holds the bytes of the whole level, so the row size is
    // worked out from the blocks: a DXT1 level 5 pixels wide has (5 + 3) / 4 = 2 blocks, or 16
    // bytes a row.
    return texture.Compressed() ? (level.width + 3) / 4 * DXTBlockBytes(texture.Description().Format) : level.pitch;
}

} // namespace

Windows::HRESULT D3DXCreateTexture(Windows::IDirect3DDevice8 *device, Windows::UINT width, Windows::UINT height,
                                   Windows::UINT mipLevels, Windows::DWORD usage, D3DFORMAT format, Windows::UINT pool,
                                   Windows::IDirect3DTexture8 **texture) {
    if (!device)
        return Windows::kGenericFailure;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture);
}

Windows::HRESULT D3DXFilterTexture(Windows::IDirect3DBaseTexture8 *base, const void *, Windows::UINT sourceLevel,
                                   Windows::DWORD) {
    ID3DXStandardTextureImp *texture = StandardTexture(base);
    if (!texture || !IsConvertibleFormat(texture->Description().Format))
        return Windows::kGenericFailure;
    const D3DFORMAT format = texture->Description().Format;
    for (int32_t face = 0; face < texture->FaceCount(); ++face) {
        // Levels must go upwards, because each is made from the one just before it, which this
        // loop may itself have rewritten.
        for (int32_t i = static_cast<int32_t>(sourceLevel) + 1; i < texture->LevelCount(); ++i) {
            const TextureLevel &from = texture->Level(face, i - 1);
            TextureLevel &to = texture->Level(face, i);
            // A missing link ends the chain for this face only; its remaining levels keep their
            // contents and the next face is still processed.
            if (!from.present || !to.data)
                break;
            const std::vector<uint32_t> above =
                DecodeImage(format, from.width, from.height, from.data, RowPitch(*texture, from));
            std::vector<uint32_t> below(static_cast<size_t>(to.width) * to.height);
            for (uint32_t y = 0; y < to.height; ++y)
                for (uint32_t x = 0; x < to.width; ++x) {
                    uint32_t sum[4] = {}, count = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            const uint32_t sx = x * 2 + dx, sy = y * 2 + dy;
                            // Skips samples beyond the edge when one side is already 1. Going from
                            // 4 x 1 to 2 x 1, each pixel averages two samples, so the divisor is
                            // count, not 4.
                            if (sx >= from.width || sy >= from.height)
                                continue;
                            const uint32_t argb = above[static_cast<size_t>(sy) * from.width + sx];
                            // Channels are summed apart, so a carry from one cannot spill into its
                            // neighbour.
                            for (int c = 0; c < 4; ++c)
                                sum[c] += (argb >> (8 * c)) & 0xFF;
                            ++count;
                        }
                    uint32_t result = 0;
                    // Adding half the count rounds to nearest: 1 + 2 + 3 + 4 = 10 gives (10 + 2) /
                    // 4 = 3. It relies on at least one sample lying inside the level above, which
                    // holds when each side is half the previous one, or 1.
                    for (int c = 0; c < 4; ++c)
                        result |= ((sum[c] + count / 2) / count) << (8 * c);
                    below[static_cast<size_t>(y) * to.width + x] = result;
                }
            // The next pass decodes these stored pixels again, so any loss in the format carries
            // down the chain.
            EncodeImage(format, to.width, to.height, below, to.data, RowPitch(*texture, to));
            to.present = true;
        }
    }
    texture->MarkDirty();
    return 0;
}

Windows::HRESULT D3DXSaveTextureToFile(const char *path, Windows::UINT fileFormat, Windows::IDirect3DBaseTexture8 *base,
                                       const void *) {
    ID3DXStandardTextureImp *texture = StandardTexture(base);
    if (!texture || !path || fileFormat != D3DXIFF_DDS)
        return Windows::kGenericFailure;
    return WriteTextureToDDS(texture, FixPathSeparators(path)) ? 0 : Windows::kGenericFailure;
}

Windows::HRESULT D3DXSaveTextureToFileInMemory(Windows::ID3DXBuffer **buffer, Windows::UINT fileFormat,
                                               Windows::IDirect3DBaseTexture8 *base, const void *) {
    ID3DXStandardTextureImp *texture = StandardTexture(base);
    if (!buffer || !texture || fileFormat != D3DXIFF_DDS)
        return Windows::kGenericFailure;
    std::vector<uint8_t> bytes;
    // The limit keeps the size within a signed 32-bit count, so the narrowing cast below loses
    // nothing.
    if (!EncodeTextureAsDDS(texture, bytes) || bytes.size() > 0x7FFFFFFFu)
        return Windows::kGenericFailure;
    // The vector frees its own storage on return, so the bytes move to a malloc block that the
    // buffer can keep.
    void *data = std::malloc(bytes.size());
    if (!data)
        return Windows::kGenericFailure;
    std::memcpy(data, bytes.data(), bytes.size());
    auto *made = new ID3DXBufferImp;
    made->SetContent(data, static_cast<uint32_t>(bytes.size()), ID3DXBufferImp::kMalloc);
    *buffer = made;
    return 0;
}

} // namespace Tovik
