#include "Shared/DirectXCompat/dx8/DDSReader.h"

#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/DirectXCompat/dx8/PixelConversion.h"
#include "Shared/Elements/ByteOrder.h"
#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/TovikExceptions.h"
#include "Shared/RenderStuff/Basics.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace Tovik {
namespace {

constinit LogChannel gDDSReaderLog("code", "DDSReader", 4);

constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_PITCH = 0x8, DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_MIPMAP = 0x400000, DDSCAPS2_CUBEMAP = 0x200;
// The six faces' bits (+X, -X, +Y, -Y, +Z, -Z) of a cube map's caps.
constexpr uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
constexpr uint32_t kMostDDSLevels = static_cast<uint32_t>(ID3DXStandardTextureImp::kMaxLevels);

uint32_t ReadLE32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLE32(uint8_t *p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t HalfOf(uint32_t value) {
    return value / 2 ? value / 2 : 1;
}

struct Header {
    uint32_t size, flags, height, width, pitch, mipMapCount, pixelFlags, fourCC, bitCount, caps, caps2;
};

// Where a DDS file's pixels lie, by the one rule that the readers with a device and the check
// without one share, so that a file the check keeps is one a device makes.
struct DDSLayout {
    Header header{};
    // D3DFMT_A8R8G8B8 or one of the DXT formats; 0 when no reader takes the file's format.
    D3DFORMAT format = 0;
    uint32_t levels = 1;
    uint32_t faces = 1;
    // Each level's row pitch (the level's bytes when it is blocks) and bytes, the same in every face.
    uint32_t pitches[kMostDDSLevels] = {};
    uint64_t sizes[kMostDDSLevels] = {};
    uint64_t faceBytes = 0;
    // Whether the data holds every level of every face.
    bool whole = false;
};

// The levels the header names: its count where its flags give one, a count of 0 and a header
// without one meaning the first level alone; never more than the chain down to 1 x 1.
uint32_t DDSLevelCount(const Header &h) {
    uint32_t levels = 1;
    if ((h.flags & DDSD_CAPS) && (h.flags & DDSD_MIPMAPCOUNT) && (h.caps & DDSCAPS_COMPLEX) && (h.caps & DDSCAPS_MIPMAP)) {
        levels = h.mipMapCount ? h.mipMapCount : 1;
        gDDSReaderLog.Debug("File has %d mipmaps!", static_cast<int32_t>(h.mipMapCount));
    }
    // More levels than the texture's records hold is a damaged file.
    if (levels > kMostDDSLevels)
        TOVIK_THROW("bad file", static_cast<int32_t>(levels));
    uint32_t chain = 1;
    for (uint32_t side = h.width > h.height ? h.width : h.height; side > 1; side /= 2)
        ++chain;
    return levels < chain ? levels : chain;
}

bool IsUncompressed32(const Header &h) {
    return (h.fourCC == 0 && (h.pixelFlags & DDPF_RGB) && h.bitCount == 32) || h.fourCC == D3DFMT_A8R8G8B8;
}

// The file's layout; a damaged header throws "bad file".
DDSLayout LayOutDDS(const uint8_t *data, uint32_t size) {
    if (size < kHeaderBytes)
        TOVIK_THROW("bad file", static_cast<int32_t>(size));
    DDSLayout layout;
    Header &h = layout.header;
    h.size = ReadLE32(data + 4);
    if (h.size != 124)
        TOVIK_THROW("bad file", static_cast<int32_t>(h.size));
    h.flags = ReadLE32(data + 8);
    h.height = ReadLE32(data + 12);
    h.width = ReadLE32(data + 16);
    h.pitch = ReadLE32(data + 20);
    h.mipMapCount = ReadLE32(data + 28);
    h.pixelFlags = ReadLE32(data + 80);
    h.fourCC = ReadLE32(data + 84);
    h.bitCount = ReadLE32(data + 88);
    h.caps = ReadLE32(data + 108);
    h.caps2 = ReadLE32(data + 112);
    if (h.width < 1 || h.height < 1 || h.width > kMaxTextureSide || h.height > kMaxTextureSide)
        TOVIK_THROW("bad file", 0);
    layout.levels = DDSLevelCount(h);
    if ((h.flags & DDSD_CAPS) && (h.caps & DDSCAPS_COMPLEX) && (h.caps2 & DDSCAPS2_CUBEMAP)) {
        // GL makes a cube of six square faces of one size, and a file holds one size for all.
        if ((h.caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES)
            TOVIK_THROW("bad file", static_cast<int32_t>(h.caps2));
        if (h.width != h.height)
            TOVIK_THROW("bad file", static_cast<int32_t>(h.height));
        layout.faces = 6;
    }

    if (IsUncompressed32(h))
        layout.format = D3DFMT_A8R8G8B8;
    else if (h.fourCC == D3DFMT_DXT1 || h.fourCC == D3DFMT_DXT2 || h.fourCC == D3DFMT_DXT3 ||
             h.fourCC == D3DFMT_DXT4 || h.fourCC == D3DFMT_DXT5)
        layout.format = h.fourCC;
    else
        return layout;
    const bool blocks = layout.format != D3DFMT_A8R8G8B8;
    const uint32_t blockBytes = layout.format == D3DFMT_DXT1 ? 8 : 16;
    // The file's row pitch is the first level's; smaller levels are packed. Rows hold whole pixels.
    const uint32_t rowPitch = !blocks && (h.flags & DDSD_PITCH) && h.pitch ? h.pitch : 0;
    if (rowPitch && (rowPitch < uint64_t(4) * h.width || rowPitch % 4 != 0))
        TOVIK_THROW("bad file", static_cast<int32_t>(rowPitch));
    for (uint32_t level = 0, w = h.width, ht = h.height; level < layout.levels; ++level, w = HalfOf(w), ht = HalfOf(ht)) {
        if (blocks) {
            layout.sizes[level] = uint64_t((w + 3) / 4) * ((ht + 3) / 4) * blockBytes;
            layout.pitches[level] = static_cast<uint32_t>(layout.sizes[level]);
        } else {
            layout.pitches[level] = rowPitch && level == 0 ? rowPitch : 4 * w;
            layout.sizes[level] = uint64_t(layout.pitches[level]) * ht;
        }
        layout.faceBytes += layout.sizes[level];
    }
    layout.whole = layout.faceBytes * layout.faces <= size - kHeaderBytes;
    return layout;
}

void RequireCubeMaps(ID3DXStandardTextureImp *texture, const DDSLayout &layout) {
    if (layout.faces != 6)
        return;
    if (!IDirect3DImp::CubeMapsAvailable)
        TOVIK_THROW("Cube Textures not supported.", 0);
    texture->UseCubeMap();
}

} // namespace

void DecodeColourBlock(uint32_t *pixels, const uint8_t indices[4], uint32_t rowStride, uint32_t colour0,
                       uint32_t colour1, uint32_t colour2, uint32_t colour3) {
    const uint32_t colours[4] = {colour0, colour1, colour2, colour3};
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t x = 0; x < 4; ++x)
            pixels[row * rowStride + x] = colours[(indices[row] >> (2 * x)) & 3];
}

bool MeasureDDSFile(const uint8_t *data, uint32_t size, uint32_t &width, uint32_t &height) {
    DDSLayout layout;
    try {
        layout = LayOutDDS(data, size);
    } catch (const std::exception &) {
        return false;
    }
    // Every format the layout names is one a reader makes, with S3TC or without.
    if (!layout.format || !layout.whole)
        return false;
    // A cube is read only where cube maps are, as the readers decide.
    if (layout.faces == 6 && !IDirect3DImp::CubeMapsAvailable)
        return false;
    width = layout.header.width;
    height = layout.header.height;
    return true;
}

bool ReadTextureFromDDSCompressed(ID3DXStandardTextureImp *texture, const uint8_t *data, uint32_t size,
                                  const TextureCreateParams &params) {
    CheckGLError("pre-ReadTextureFromDDSCompressed", __FILE__, __LINE__);
    const DDSLayout layout = LayOutDDS(data, size);
    const Header &h = layout.header;
    const D3DFORMAT format = layout.format;
    if (format == D3DFMT_A8R8G8B8) {
        texture->SetCompressed(false);
        texture->SetGLFormats(GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    } else if (format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5) {
        texture->SetCompressed(true);
        // DXT1 keeps its one-bit alpha (the RGBA variant).
        const GLint internal = format == D3DFMT_DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                               : format == D3DFMT_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                       : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        texture->SetGLFormats(internal, 0, 0);
    } else {
        // DXT2 and DXT4 (premultiplied) are the plain reader's to decode.
        return false;
    }
    texture->SetDescriptionSize(h.width, h.height, format);
    RequireCubeMaps(texture, layout);
    if (params.MipLevels == kMipLevelsSizeOnly)
        return true;

    // The data must hold every level of every face the header names.
    if (!layout.whole)
        TOVIK_THROW("bad file", static_cast<int32_t>(size));
    const bool compressed = texture->Compressed();
    texture->AllocatePixels(layout.faceBytes * layout.faces);
    std::memcpy(texture->PixelBuffer(), data + kHeaderBytes, texture->PixelBufferSize());
    uint8_t *position = texture->PixelBuffer();
    for (uint32_t face = 0; face < layout.faces; ++face) {
        TextureLevel *levels = texture->Face(static_cast<int32_t>(face));
        for (uint32_t level = 0, w = h.width, ht = h.height; level < layout.levels; ++level, w = HalfOf(w), ht = HalfOf(ht)) {
            levels[level] = TextureLevel{position, layout.pitches[level], w, ht, true, false};
            // The file's pixel words are little-endian; a texture's are native.
            if (!compressed)
                for (uint32_t row = 0; row < ht; ++row)
                    ByteOrder::SwapElements(position + uint64_t(row) * layout.pitches[level], 4, w);
            position += layout.sizes[level];
        }
    }
    texture->SetLevelCount(static_cast<int32_t>(layout.levels));
    if (params.Width && params.Height && (params.Width != h.width || params.Height != h.height) && compressed &&
        layout.faces == 1 && layout.levels == 1) {
        // Blocks cannot be scaled: the plain reader decodes the file and the import scales the pixels.
        texture->FreePixels();
        texture->SetCompressed(false);
        return false;
    }
    return true;
}

bool ReadTextureFromDDS(ID3DXStandardTextureImp *texture, const uint8_t *data, uint32_t size,
                        const TextureCreateParams &params) {
    const DDSLayout layout = LayOutDDS(data, size);
    const Header &h = layout.header;
    if (!layout.format)
        return false;
    texture->SetCompressed(false);
    texture->SetGLFormats(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    texture->SetDescriptionSize(h.width, h.height, D3DFMT_A8R8G8B8);
    const D3DFORMAT blockFormat = layout.format == D3DFMT_A8R8G8B8 ? 0 : layout.format;
    GLint compressedFormat = 0;
    if (blockFormat == D3DFMT_DXT1)
        compressedFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    else if (blockFormat == D3DFMT_DXT2 || blockFormat == D3DFMT_DXT3)
        compressedFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    else if (blockFormat)
        compressedFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    if (blockFormat && TextureS3TCAvailable()) {
        texture->SetGLFormats(compressedFormat, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
        texture->SetGLCompresses(true);
    }
    RequireCubeMaps(texture, layout);
    if (params.MipLevels == kMipLevelsSizeOnly)
        return true;

    // The data must hold every level of every face the header names, as for the compressed reader.
    if (!layout.whole)
        TOVIK_THROW("bad file", static_cast<int32_t>(size));
    const uint8_t *source = data + kHeaderBytes;
    if (!blockFormat) {
        // 32-bit pixels give each face's first level; the smaller levels are made again from it.
        texture->AllocateLevels(4, h.width, h.height, false);
        for (uint32_t face = 0; face < layout.faces; ++face) {
            TextureLevel &level = texture->Level(static_cast<int32_t>(face), 0);
            const uint8_t *rows = source + face * layout.faceBytes;
            for (uint32_t y = 0; y < h.height; ++y)
                std::memcpy(level.data + uint64_t(y) * level.pitch, rows + uint64_t(y) * layout.pitches[0],
                            size_t(h.width) * 4);
            ByteOrder::SwapElements(level.data, 4, size_t(h.width) * h.height);
            level.present = true;
        }
        return true;
    }

    const uint32_t blockBytes = DXTBlockBytes(blockFormat);
    texture->AllocateLevels(4, h.width, h.height, true);
    uint32_t block[16];
    for (uint32_t face = 0; face < layout.faces; ++face) {
        TextureLevel *levels = texture->Face(static_cast<int32_t>(face));
        for (uint32_t level = 0, w = h.width, ht = h.height; level < layout.levels; ++level, w = HalfOf(w), ht = HalfOf(ht)) {
            const uint32_t blocksWide = (w + 3) / 4, blocksHigh = (ht + 3) / 4;
            const bool fits = static_cast<int32_t>(level) < texture->LevelCount() && levels[level].width >= w &&
                              levels[level].height >= ht;
            if (fits) {
                TextureLevel &record = levels[level];
                record.present = true;
                for (uint32_t by = 0; by < blocksHigh; ++by)
                    for (uint32_t bx = 0; bx < blocksWide; ++bx) {
                        DecodeDXTBlock(blockFormat, source + (uint64_t(by) * blocksWide + bx) * blockBytes, block);
                        for (uint32_t i = 0; i < 16; ++i) {
                            const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                            if (x < record.width && y < record.height)
                                std::memcpy(record.data + uint64_t(y) * record.pitch + uint64_t(x) * 4, &block[i], 4);
                        }
                    }
            }
            source += layout.sizes[level];
        }
    }
    return true;
}

bool EncodeTextureAsDDS(ID3DXStandardTextureImp *texture, std::vector<uint8_t> &bytes) {
    bytes.clear();
    if (!texture || texture->LevelCount() < 1 || !texture->Level(0, 0).present)
        return false;
    const D3DSURFACE_DESC &desc = texture->Description();
    const bool blocks = texture->Compressed() && IsDXTFormat(desc.Format);
    int32_t levels = 0;
    while (levels < texture->LevelCount() && texture->Level(0, levels).present)
        ++levels;
    uint8_t header[kHeaderBytes] = {};
    std::memcpy(header, "DDS ", 4);
    WriteLE32(header + 4, 124);
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? DDSD_MIPMAPCOUNT : 0);
    const TextureLevel &first = texture->Level(0, 0);
    // Uncompressed levels are packed rows of four bytes per pixel, which readers assume without a pitch.
    flags |= blocks ? 0x80000 : 0;
    WriteLE32(header + 8, flags);
    WriteLE32(header + 12, first.height);
    WriteLE32(header + 16, first.width);
    WriteLE32(header + 20, blocks ? first.pitch : first.width * 4);
    WriteLE32(header + 28, static_cast<uint32_t>(levels));
    WriteLE32(header + 76, 32);
    if (blocks) {
        WriteLE32(header + 80, 0x4);
        WriteLE32(header + 84, desc.Format);
    } else {
        WriteLE32(header + 80, DDPF_RGB | 0x1);
        WriteLE32(header + 88, 32);
        WriteLE32(header + 92, 0x00FF0000u);
        WriteLE32(header + 96, 0x0000FF00u);
        WriteLE32(header + 100, 0x000000FFu);
        WriteLE32(header + 104, 0xFF000000u);
    }
    WriteLE32(header + 108, 0x1000 | (levels > 1 ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0));
    bytes.assign(header, header + sizeof(header));
    // The pixel words of a texture are native; the file's are little-endian.
    const D3DFORMAT format = texture->Compressed() ? D3DFORMAT(D3DFMT_A8R8G8B8) : desc.Format;
    for (int32_t i = 0; i < levels; ++i) {
        const TextureLevel &level = texture->Level(0, i);
        if (blocks) {
            bytes.insert(bytes.end(), level.data, level.data + level.pitch);
            continue;
        }
        const uint32_t pixelBytes = FormatPixelBytes(format);
        size_t at = bytes.size();
        bytes.resize(at + size_t(level.width) * level.height * 4);
        for (uint32_t y = 0; y < level.height; ++y)
            for (uint32_t x = 0; x < level.width; ++x, at += 4)
                WriteLE32(bytes.data() + at,
                          PixelToARGB(format, level.data + size_t(y) * level.pitch + size_t(x) * pixelBytes));
    }
    return true;
}

bool WriteTextureToDDS(ID3DXStandardTextureImp *texture, const char *path) {
    std::vector<uint8_t> bytes;
    if (!path || !EncodeTextureAsDDS(texture, bytes))
        return false;
    // A name from game data: beneath the working folder, through a temporary that never follows a link.
    return ConfinedOpen::ReplaceFile(path, bytes.data(), bytes.size());
}

} // namespace Tovik
