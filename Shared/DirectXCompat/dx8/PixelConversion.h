#pragma once
// Pixels of the Direct3D formats the emulation stores, read into and written from 0xAARRGGBB words,
// and the S3TC (DXT) blocks decoded and encoded four by four pixels.
#include "Shared/DirectXCompat/dx8/D3DTextureTypes.h"

#include <cstdint>
#include <vector>

namespace Tovik {

bool IsDXTFormat(D3DFORMAT format);
// 8 bytes per block for DXT1, 16 for the others.
uint32_t DXTBlockBytes(D3DFORMAT format);
// Bytes of one pixel of a plain format: 1 for A8; 2 for the 16-bit formats, A8L8, V8U8 and L6V5U5;
// else 4. DXT formats have blocks instead (their answer is 4, the bytes of a decoded pixel).
uint32_t FormatPixelBytes(D3DFORMAT format);
// Whether pixels of the format can be read and written here (the DXT formats included).
bool IsConvertibleFormat(D3DFORMAT format);

uint32_t PixelToARGB(D3DFORMAT format, const uint8_t *pixel);
void ARGBToPixel(D3DFORMAT format, uint32_t argb, uint8_t *pixel);

// Decodes one block. A DXT1 block whose first colour is not above the second has three colours and
// a transparent magenta (0x00FF00FF); the other formats always have four. DXT2 and DXT4 decode as
// DXT3 and DXT5 (premultiplied colours are kept as they are).
void DecodeDXTBlock(D3DFORMAT format, const uint8_t *block, uint32_t pixels[16]);
// Encodes sixteen pixels (row by row) into one block of the format.
void EncodeDXTBlock(D3DFORMAT format, const uint32_t pixels[16], uint8_t *block);

// The four colours of a colour block from its two 5-6-5 end points, without bit replication.
void DXTColourTable(uint16_t c0, uint16_t c1, bool allowThreeColours, uint32_t colours[4]);

// A whole image of the format (pixels, or rows of blocks at the pitch) as 0xAARRGGBB words, row by
// row, and back. Encoding blocks repeats the last row and column beyond the image's edge.
std::vector<uint32_t> DecodeImage(D3DFORMAT format, uint32_t width, uint32_t height, const uint8_t *data,
                                  uint32_t pitch);
void EncodeImage(D3DFORMAT format, uint32_t width, uint32_t height, const std::vector<uint32_t> &argb, uint8_t *data,
                 uint32_t pitch);

} // namespace Tovik
