#include "Shared/DirectXCompat/dx8/DDSReader.h"

#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/DirectXCompat/dx8/PixelConversion.h"
#include "Shared/Elements/ByteOrder.h"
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

uint32_t ReadLE32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLE32(uint8_t *p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

struct Header {
    uint32_t size, flags, height, width, pitch, mipMapCount, pixelFlags, fourCC, bitCount, caps, caps2;
    uint32_t levels;
    uint32_t faces;
};

// The header with its derived level and face counts; a damaged one throws "bad file".
Header ReadHeader(const uint8_t *data, uint32_t size) {
    if (size < kHeaderBytes)
        TOVIK_THROW("bad file", static_cast<int32_t>(size));
    Header h{};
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
    h.levels = 1;
    if ((h.flags & DDSD_CAPS) && (h.flags & DDSD_MIPMAPCOUNT) && (h.caps & DDSCAPS_COMPLEX) && (h.caps & DDSCAPS_MIPMAP)) {
        h.levels = h.mipMapCount;
        gDDSReaderLog.Debug("File has %d mipmaps!", static_cast<int32_t>(h.levels));
    }
    // More levels than the texture's records hold is a damaged file.
    if (h.levels > static_cast<uint32_t>(ID3DXStandardTextureImp::kMaxLevels))
        TOVIK_THROW("bad file", static_cast<int32_t>(h.levels));
    h.faces = (h.flags & DDSD_CAPS) && (h.caps & DDSCAPS_COMPLEX) && (h.caps2 & DDSCAPS2_CUBEMAP) ? 6 : 1;
    return h;
}

bool IsUncompressed32(const Header &h) {
    return (h.fourCC == 0 && (h.pixelFlags & DDPF_RGB) && h.bitCount == 32) || h.fourCC == D3DFMT_A8R8G8B8;
}

void RequireCubeMaps(ID3DXStandardTextureImp *texture, const Header &h) {
    if (h.faces != 6)
        return;
    if (!IDirect3DImp::CubeMapsAvailable)
        TOVIK_THROW("Cube Textures not supported.", 0);
    texture->UseCubeMap();
}

uint32_t HalfOf(uint32_t value) {
    return value / 2 ? value / 2 : 1;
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
    Header h{};
    try {
        h = ReadHeader(data, size);
    } catch (const std::exception &) {
        return false;
    }
    // The compressed reader's rule, which every device with S3TC reads by: blocks of the DXT
    // formats, or 32-bit pixels whose first level may have a wider row pitch.
    const bool plain = IsUncompressed32(h);
    uint32_t blockBytes = 0;
    if (h.fourCC == D3DFMT_DXT1)
        blockBytes = 8;
    else if (h.fourCC == D3DFMT_DXT2 || h.fourCC == D3DFMT_DXT3 || h.fourCC == D3DFMT_DXT4 || h.fourCC == D3DFMT_DXT5)
        blockBytes = 16;
    else if (!plain)
        return false;
    const uint32_t rowPitch = (h.flags & DDSD_PITCH) && h.pitch ? h.pitch : 0;
    uint64_t needed = 0;
    for (uint32_t level = 0, w = h.width, ht = h.height; level < h.levels; ++level, w = HalfOf(w), ht = HalfOf(ht)) {
        if (blockBytes) {
            needed += uint64_t((w + 3) / 4) * ((ht + 3) / 4) * blockBytes;
            continue;
        }
        const uint64_t pitch = rowPitch && level == 0 ? rowPitch : uint64_t(4) * w;
        if (pitch < uint64_t(4) * w)
            return false;
        needed += pitch * ht;
    }
    if (needed * h.faces > size - kHeaderBytes)
        return false;
    width = h.width;
    height = h.height;
    return true;
}

bool ReadTextureFromDDSCompressed(ID3DXStandardTextureImp *texture, const uint8_t *data, uint32_t size,
                                  const TextureCreateParams &params) {
    CheckGLError("pre-ReadTextureFromDDSCompressed", __FILE__, __LINE__);
    const Header h = ReadHeader(data, size);
    uint32_t fourCC = h.fourCC;
    if (fourCC == 0) {
        if (!(h.pixelFlags & DDPF_RGB) || h.bitCount != 32)
            return false;
        fourCC = D3DFMT_A8R8G8B8;
    }
    if (fourCC == D3DFMT_A8R8G8B8) {
        texture->SetCompressed(false);
        texture->SetGLFormats(GL_RGBA, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    } else if (fourCC == D3DFMT_DXT1 || fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT5) {
        texture->SetCompressed(true);
        // DXT1 keeps its one-bit alpha (the RGBA variant).
        const GLint internal = fourCC == D3DFMT_DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                               : fourCC == D3DFMT_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                       : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        texture->SetGLFormats(internal, 0, 0);
    } else {
        return false;
    }
    texture->SetDescriptionSize(h.width, h.height, fourCC);
    RequireCubeMaps(texture, h);
    if (params.MipLevels == kMipLevelsSizeOnly)
        return true;

    // The data must hold every level of every face the header names.
    const bool compressed = texture->Compressed();
    const uint32_t blockBytes = fourCC == D3DFMT_DXT1 ? 8 : 16;
    const uint32_t rowPitch = (h.flags & DDSD_PITCH) && h.pitch ? h.pitch : 0;
    std::vector<uint32_t> pitches, sizes;
    uint64_t needed = 0;
    for (uint32_t level = 0, w = h.width, ht = h.height; level < h.levels; ++level, w = HalfOf(w), ht = HalfOf(ht)) {
        uint64_t pitch, bytes;
        if (compressed) {
            pitch = bytes = uint64_t((w + 3) / 4) * ((ht + 3) / 4) * blockBytes;
        } else {
            // The file's row pitch is the first level's; smaller levels are packed.
            pitch = rowPitch && level == 0 ? rowPitch : uint64_t(4) * w;
            if (pitch < uint64_t(4) * w)
                TOVIK_THROW("bad file", static_cast<int32_t>(pitch));
            bytes = pitch * ht;
        }
        pitches.push_back(static_cast<uint32_t>(pitch));
        sizes.push_back(static_cast<uint32_t>(bytes));
        needed += bytes;
    }
    needed *= h.faces;
    if (needed > size - kHeaderBytes)
        TOVIK_THROW("bad file", static_cast<int32_t>(size));

    texture->AllocatePixels(size - kHeaderBytes);
    std::memcpy(texture->PixelBuffer(), data + kHeaderBytes, size - kHeaderBytes);
    uint8_t *position = texture->PixelBuffer();
    for (uint32_t face = 0; face < h.faces; ++face) {
        TextureLevel *levels = texture->Face(static_cast<int32_t>(face));
        for (uint32_t level = 0, w = h.width, ht = h.height; level < h.levels; ++level, w = HalfOf(w), ht = HalfOf(ht)) {
            levels[level] = TextureLevel{position, pitches[level], w, ht, true, false};
            // The file's pixel words are little-endian; a texture's are native.
            if (!compressed)
                for (uint32_t row = 0; row < ht; ++row)
                    ByteOrder::SwapElements(position + uint64_t(row) * pitches[level], 4, w);
            position += sizes[level];
        }
    }
    texture->SetLevelCount(static_cast<int32_t>(h.levels));
    if (params.Width && params.Height && (params.Width != h.width || params.Height != h.height) && compressed &&
        h.faces == 1 && h.levels == 1) {
        // Blocks cannot be scaled: the plain reader decodes the file and the import scales the pixels.
        texture->FreePixels();
        texture->SetCompressed(false);
        return false;
    }
    return true;
}

bool ReadTextureFromDDS(ID3DXStandardTextureImp *texture, const uint8_t *data, uint32_t size,
                        const TextureCreateParams &params) {
    const Header h = ReadHeader(data, size);
    texture->SetCompressed(false);
    texture->SetGLFormats(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
    texture->SetDescriptionSize(h.width, h.height, D3DFMT_A8R8G8B8);
    D3DFORMAT blockFormat = 0;
    GLint compressedFormat = 0;
    if (IsUncompressed32(h)) {
    } else if (h.fourCC == D3DFMT_DXT1) {
        blockFormat = D3DFMT_DXT1;
        compressedFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    } else if (h.fourCC == D3DFMT_DXT2 || h.fourCC == D3DFMT_DXT3) {
        blockFormat = h.fourCC;
        compressedFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    } else if (h.fourCC == D3DFMT_DXT4 || h.fourCC == D3DFMT_DXT5) {
        blockFormat = h.fourCC;
        compressedFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    } else {
        return false;
    }
    if (blockFormat && TextureS3TCAvailable()) {
        texture->SetGLFormats(compressedFormat, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
        texture->SetGLCompresses(true);
    }
    RequireCubeMaps(texture, h);
    if (params.MipLevels == kMipLevelsSizeOnly)
        return true;

    const uint8_t *source = data + kHeaderBytes;
    const uint64_t available = size - kHeaderBytes;
    if (!blockFormat) {
        const uint64_t bytes = uint64_t(h.width) * h.height * 4;
        if (bytes > available)
            TOVIK_THROW("bad file", static_cast<int32_t>(size));
        texture->AllocateLevels(4, h.width, h.height, false);
        TextureLevel &level = texture->Level(0, 0);
        std::memcpy(level.data, source, static_cast<size_t>(bytes));
        ByteOrder::SwapElements(level.data, 4, size_t(h.width) * h.height);
        level.present = true;
        return true;
    }

    const uint32_t blockBytes = DXTBlockBytes(blockFormat);
    uint64_t needed = 0;
    for (uint32_t level = 0, w = h.width, ht = h.height; level < h.levels; ++level, w = HalfOf(w), ht = HalfOf(ht))
        needed += uint64_t((w + 3) / 4) * ((ht + 3) / 4) * blockBytes;
    if (needed * h.faces > available)
        TOVIK_THROW("bad file", static_cast<int32_t>(size));

    texture->AllocateLevels(4, h.width, h.height, true);
    uint32_t block[16];
    for (uint32_t face = 0; face < h.faces; ++face) {
        TextureLevel *levels = texture->Face(static_cast<int32_t>(face));
        for (uint32_t level = 0, w = h.width, ht = h.height; level < h.levels; ++level, w = HalfOf(w), ht = HalfOf(ht)) {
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
            source += uint64_t(blocksWide) * blocksHigh * blockBytes;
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
    const std::string target = path;
    const std::string temporary = target + ".tmp";
    FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace Tovik
