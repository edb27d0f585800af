#pragma once
// The readers of DDS files for the standard texture: the compressed reader keeps DXT1, DXT3 and DXT5
// blocks for GL; the plain reader decodes DXT1 to DXT5 into 32-bit pixels. Both take uncompressed
// 32-bit files. A file a reader does not take answers false; a damaged file throws "bad file".
#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"

#include <vector>

namespace Tovik {

bool ReadTextureFromDDSCompressed(ID3DXStandardTextureImp *texture, const uint8_t *data, uint32_t size,
                                  const TextureCreateParams &params);
bool ReadTextureFromDDS(ID3DXStandardTextureImp *texture, const uint8_t *data, uint32_t size,
                        const TextureCreateParams &params);
// Whether the bytes are a DDS file that the readers take whole (a header of a format they read and
// every level of every face it names), without a device or GL; its size when it is. It decides by
// the readers' own layout of the file, so a file it takes is one a device makes, on a card with
// S3TC or without; only whether the card has cube maps is left to the device.
bool MeasureDDSFile(const uint8_t *data, uint32_t size, uint32_t &width, uint32_t &height);
// Writes one 4 x 4 block's pixels from its 2-bit indices and four colours.
void DecodeColourBlock(uint32_t *pixels, const uint8_t indices[4], uint32_t rowStride, uint32_t colour0,
                       uint32_t colour1, uint32_t colour2, uint32_t colour3);

// The texture's levels (face 0) as the bytes of a DDS file: DXT textures keep their blocks, every
// other format becomes 32-bit A8R8G8B8 pixels. False when the texture has no levels.
bool EncodeTextureAsDDS(ID3DXStandardTextureImp *texture, std::vector<uint8_t> &bytes);
// Writes the texture's levels (face 0) as a DDS file: DXT textures keep their blocks, every other
// format is written as 32-bit A8R8G8B8 pixels. Through a temporary file beside it that follows no
// link, so nothing is lost on failure; a relative path lies confined beneath the working folder
// (see ConfinedOpen::ReplaceFile). False when the texture has no levels or the file cannot be written.
bool WriteTextureToDDS(ID3DXStandardTextureImp *texture, const char *path);

} // namespace Tovik
