// DDS files and other images read into standard textures, and textures written back as DDS files.
#include "Shared/DirectXCompat/dx8/D3DXTexture.h"
#include "Shared/DirectXCompat/dx8/DDSReader.h"
#include "Shared/Elements/TovikExceptions.h"
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"
#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "Shared/DirectXCompat/dx8/PixelConversion.h"
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"
#include "tests/support/ScratchFolder.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The value is stored low byte first, whatever the byte order of the host, so 124 at offset 4
// becomes the bytes 7C 00 00 00. There is no bounds check: at + 3 must already lie inside the
// vector.
void Put32(std::vector<uint8_t> &file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A DDS file of the format with the given levels (faces of 6 for a cube), its data filled by fill.
std::vector<uint8_t> MakeDDS(uint32_t width, uint32_t height, uint32_t fourCC, uint32_t levels, bool cube = false,
                             uint32_t dataBytes = 0) {
    // 128 bytes are the 4-byte magic and the 124-byte header. They start as zeros, so a field not
    // set below, such as the row pitch or the colour masks, reads as 0.
    std::vector<uint8_t> file(128);
    std::memcpy(file.data(), "DDS ", 4);
    Put32(file, 4, 124);
    // The first four flags announce caps, height, width and pixel format. The mip count flag
    // 0x20000 is set only for more than one level, although the count itself is written at offset
    // 28 either way.
    Put32(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (levels > 1 ? 0x20000 : 0));
    Put32(file, 12, height);
    Put32(file, 16, width);
    Put32(file, 28, levels);
    // A fourCC of 0 stands for uncompressed pixels: the RGB flag 0x40 and a bit count of 32 are
    // written in place of the FourCC flag 0x4 and its code.
    Put32(file, 80, fourCC ? 0x4 : 0x40);
    Put32(file, 84, fourCC);
    Put32(file, 88, fourCC ? 0 : 32);
    Put32(file, 108, 0x1000 | (levels > 1 || cube ? 0x400008 : 0));
    // 0xFE00 is the cube map bit 0x200 together with the six face bits 0x400 to 0x8000.
    Put32(file, 112, cube ? 0xFE00 : 0);
    // A dataBytes of 0 means the exact size the header asks for. A caller that passes another
    // number gets a header and data that disagree on purpose, or room for padded rows.
    if (dataBytes == 0) {
        const uint32_t block = fourCC == D3DFMT_DXT1 ? 8 : 16;
        // Sides halve down to 1, and a compressed level still takes whole 4 x 4 blocks. An 8 x 8
        // DXT1 chain of four levels is 32 + 8 + 8 + 8 = 56 bytes, so its file is 184 bytes; a cube
        // repeats the whole chain for each of its six faces.
        for (uint32_t i = 0, w = width, h = height; i < levels; ++i, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
            dataBytes += fourCC ? (w + 3) / 4 * ((h + 3) / 4) * block : w * h * 4;
        dataBytes *= cube ? 6 : 1;
    }
    file.resize(128 + dataBytes);
    return file;
}

class DDSTest : public DeviceFixture {
protected:
    // The name is appended after a space, so the extensions already in the fixture's string stay
    // listed as separate words.
    void OfferS3TC() { trace.strings[GL_EXTENSIONS] += " GL_EXT_texture_compression_s3tc"; }

    // Goes through the in-memory import and hands back the implementation type, so that tests can
    // look at levels and pixels. On a refused file made stays null, and the cast of null then
    // makes *texture null too. The caller must release a texture it gets.
    Windows::HRESULT Import(const std::vector<uint8_t> &file, Tovik::ID3DXStandardTextureImp **texture,
                            uint32_t width = 0, uint32_t height = 0, Windows::UINT mipLevels = 0,
                            D3DXIMAGE_INFO *info = nullptr) {
        Windows::IDirect3DTexture8 *made = nullptr;
        const Windows::HRESULT result = Tovik::D3DXCreateTextureFromFileInMemoryEx(
            device, file.data(), static_cast<Windows::UINT>(file.size()), width, height, mipLevels, 0, 0, 0, 0, 0, 0,
            info, nullptr, &made);
        *texture = dynamic_cast<Tovik::ID3DXStandardTextureImp *>(made);
        return result;
    }
};

} // namespace

TEST_F(DDSTest, ADXT1MipChainKeepsItsBlocksOnACardWithS3TC) {
    OfferS3TC();
    Tovik::ID3DXStandardTextureImp *texture = nullptr;
    ASSERT_EQ(Import(MakeDDS(256, 256, D3DFMT_DXT1, 9), &texture), 0);
    ASSERT_TRUE(texture->Compressed());
    ASSERT_EQ(texture->LevelCount(), 9);
    // A compressed level's pitch is the byte size of the whole level, not of a row. Level 0 has 64
    // x 64 blocks of 8 bytes, 32768 in all; from 4 x 4 down each level is still one block, hence
    // the three 8s at the end.
    const uint32_t sizes[] = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(texture->Level(0, i).pitch, sizes[i]) << "level " << i;
    EXPECT_EQ(texture->Description().Format, D3DFMT_DXT1);
    // The trace is emptied here so that the count below covers only the uploads made by binding
    // the texture, one for each of the nine levels.
    trace.Clear();
    device->SetTexture(0, texture);
    // DXT1 keeps its one-bit alpha: the RGBA variant.
    EXPECT_EQ(trace.Count("glCompressedTexImage2D(0xDE1,"), 9u);
    EXPECT_TRUE(trace.Has("glCompressedTexImage2D(0xDE1,0,0x83F1,256,256,0,32768,ptr)")) << trace.Joined();
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DDSTest, WithoutS3TCTheBlocksAreDecodedIntoAFullChainOfPixels) {
    std::vector<uint8_t> file = MakeDDS(8, 8, D3DFMT_DXT1, 4);
    // Every block: c0 = 0 <= c1 = blue, indices 3 (transparent magenta) in the first row.
    for (size_t at = 128; at + 8 <= file.size(); at += 8) {
        // The low byte 0x1F makes the second colour 0x001F, full blue in 5:6:5. As the first
        // colour is not greater, the block is in its three-colour mode, where index 3 is
        // transparent. The 0xFF below sets index 3 for the four pixels of the top row and leaves
        // the other rows at index 0.
        file[at + 2] = 0x1F;
        file[at + 4] = 0xFF;
    }
    Tovik::ID3DXStandardTextureImp *texture = nullptr;
    ASSERT_EQ(Import(file, &texture), 0);
    EXPECT_FALSE(texture->Compressed());
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    EXPECT_EQ(texture->Description().Format, D3DFMT_A8R8G8B8);
    // The level is read as one run of pixels, so index 8 is the first pixel of the second row of
    // this 8 x 8 level. That pixel takes colour 0, which is opaque black.
    const auto *first = reinterpret_cast<const uint32_t *>(texture->Level(0, 0).data);
    EXPECT_EQ(first[0], 0x00FF00FFu);
    EXPECT_EQ(first[8], 0xFF000000u) << "second row: index 0";
    EXPECT_EQ(reinterpret_cast<const uint32_t *>(texture->Level(0, 3).data)[0], 0x00FF00FFu) << "1 x 1 level";
    texture->Release();
}

TEST_F(DDSTest, DXT3AlphasAreMultiplesOfSeventeen) {
    std::vector<uint8_t> file = MakeDDS(4, 4, D3DFMT_DXT3, 1);
    // DXT3 holds four bits of alpha for each pixel, the low half of a byte first. 0x21 gives 1 and
    // 2, which become 17 and 34; 0xF0 gives 0 and 15, which become 0 and 255.
    file[128] = 0x21;
    file[129] = 0xF0;
    Tovik::ID3DXStandardTextureImp *texture = nullptr;
    ASSERT_EQ(Import(file, &texture), 0);
    const auto *pixels = reinterpret_cast<const uint32_t *>(texture->Level(0, 0).data);
    EXPECT_EQ(pixels[0] >> 24, 17u);
    EXPECT_EQ(pixels[1] >> 24, 34u);
    EXPECT_EQ(pixels[2] >> 24, 0u);
    EXPECT_EQ(pixels[3] >> 24, 255u);
    texture->Release();
}

TEST_F(DDSTest, DamagedFilesAreRefusedWithTheirCodeAndNothingIsReturned) {
    OfferS3TC();
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        const char *message;
    };
    std::vector<Case> cases;
    // A header size other than 124 is no DDS file to the import, and no other image either.
    cases.push_back({"header size 100", MakeDDS(8, 8, D3DFMT_DXT1, 1), "GetGraphicsImporterForDataRefWithFlags"});
    // Only the low byte of the header size changes, from 124 to 100; the magic and the rest of the
    // file stay as a valid DDS file has them.
    cases.back().file[4] = 100;
    // A 64 x 64 DXT5 chain of seven levels needs 4096 + 1024 + 256 + 64 + 16 + 16 + 16 = 5488
    // bytes, and the file holds 100.
    cases.push_back({"data shorter than the levels", MakeDDS(64, 64, D3DFMT_DXT5, 7, false, 100), "bad file"});
    // MakeDDS lays out data for all sixteen levels here, so the file is not short: it is the count
    // itself that is refused, and it appears as the code in the message.
    cases.push_back({"sixteen levels", MakeDDS(8, 8, D3DFMT_DXT1, 16), "bad file (16)"});
    cases.push_back({"a width beyond the largest texture", MakeDDS(1u << 20, 4, D3DFMT_DXT1, 1, false, 64), "bad file"});
    cases.push_back({"a cube without cube maps", MakeDDS(4, 4, D3DFMT_DXT1, 1, true), "Cube Textures not supported."});
    cases.push_back({"an unknown FourCC", MakeDDS(4, 4, 0x31495441, 1, false, 64), "could not parse DDS file"});
    cases.push_back({"a header cut short", MakeDDS(4, 4, D3DFMT_DXT1, 1), "bad file (60)"});
    // The cut falls inside the 128-byte header, and the code in the message is the number of bytes
    // left, 60.
    cases.back().file.resize(60);
    // The cube case depends on this shared flag. The file itself is well formed, and the same one
    // is imported at the end of the test once the flag is true.
    Tovik::IDirect3DImp::CubeMapsAvailable = false;
    for (Case &c : cases) {
        log.Clear();
        // The out pointer starts at a harmless non-null address that is only compared, never
        // followed. A failed import must leave it as it was; a start value of null could not show
        // whether the import had written null.
        Windows::IDirect3DTexture8 *kept = reinterpret_cast<Windows::IDirect3DTexture8 *>(&settings);
        EXPECT_EQ(Tovik::D3DXCreateTextureFromFileInMemoryEx(device, c.file.data(), Windows::UINT(c.file.size()), 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, &kept),
                  -2020)
            << c.what;
        EXPECT_EQ(kept, reinterpret_cast<Windows::IDirect3DTexture8 *>(&settings)) << c.what;
        EXPECT_TRUE(Logged(c.message)) << c.what;
    }
    // The readers themselves refuse it with the size as the code.
    auto *bare = new Tovik::ID3DXStandardTextureImp;
    try {
        // Called directly, the DDS reader throws, with the bad header size 100 as its code.
        // Through the import the same file ended in -2020 and the message of the general image
        // importer.
        Tovik::ReadTextureFromDDS(bare, cases[0].file.data(), Windows::UINT(cases[0].file.size()),
                                  Tovik::TextureCreateParams());
        // Without this line a reader that accepted the file would skip the catch block and the
        // test would pass unnoticed.
        ADD_FAILURE() << "a header size of 100 was read";
    } catch (const Tovik::osExcept &error) {
        EXPECT_STREQ(error.message(), "bad file");
        EXPECT_EQ(error.code(), 100);
    }
    bare->Release();
    // With cube maps the six faces are laid out.
    Tovik::IDirect3DImp::CubeMapsAvailable = true;
    Tovik::ID3DXStandardTextureImp *cube = nullptr;
    ASSERT_EQ(Import(MakeDDS(4, 4, D3DFMT_DXT1, 1, true), &cube), 0);
    EXPECT_EQ(cube->FaceCount(), 6);
    // Each face is one DXT1 block of 8 bytes and the faces lie one after another in a single
    // buffer, so the sixth starts 5 x 8 = 40 bytes after the first.
    EXPECT_EQ(cube->Level(5, 0).data - cube->Level(0, 0).data, 40);
    cube->Release();
    Tovik::IDirect3DImp::CubeMapsAvailable = false;
}

// The check without a device and the readers with one (with S3TC, which keeps blocks, and
// without, which decodes them) give one verdict on each file, and a file they take has a first
// level in every face.
TEST_F(DDSTest, TheCheckWithoutADeviceAndBothReadersAgreeOnEachFile) {
    struct Case {
        std::string what;
        std::vector<uint8_t> file;
        bool taken;
    };
    // The size of a square chain is found by building such a file and taking off its 128-byte
    // header, so it agrees with MakeDDS by construction. DXT1 with side 8 gives 56 for four levels
    // and 40 for two.
    const auto chainBytes = [](uint32_t fourCC, uint32_t side, uint32_t levels) {
        return uint32_t(MakeDDS(side, side, fourCC, levels).size() - 128);
    };
    std::vector<Case> cases;
    for (const uint32_t fourCC : {0u, uint32_t(D3DFMT_DXT1), uint32_t(D3DFMT_DXT2)}) {
        const std::string format = fourCC == 0 ? "32-bit: " : fourCC == D3DFMT_DXT1 ? "DXT1: " : "DXT2: ";
        const auto add = [&](const char *what, std::vector<uint8_t> file, bool taken) {
            cases.push_back({format + what, std::move(file), taken});
        };
        std::vector<uint8_t> file = MakeDDS(8, 8, fourCC, 1);
        // MakeDDS sets the count flag only for more than one level, so the flag, the count of 0
        // and the mipmap caps are patched in by hand. The data is that of one level, and the file
        // is to be taken.
        Put32(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
        Put32(file, 28, 0);
        Put32(file, 108, 0x1000 | 0x400008);
        add("a count of 0 under the count flag", file, true);
        add("one level without the count flag", MakeDDS(8, 8, fourCC, 1), true);
        add("a full chain", MakeDDS(8, 8, fourCC, 4), true);
        // An 8 x 8 chain ends at 1 x 1 after four levels, yet the header claims six. The data
        // covers just those four, so the file passes only if the levels past 1 x 1 ask for no
        // bytes.
        add("a count past the chain's 1 x 1", MakeDDS(8, 8, fourCC, 6, false, chainBytes(fourCC, 8, 4)), true);
        file = MakeDDS(8, 8, fourCC, 4);
        // One byte less than the header asks for is enough for a refusal. The check therefore has
        // to reach the end of the last level, not just the start of it.
        file.pop_back();
        add("the chain's last level cut short", file, false);
        file = MakeDDS(8, 8, fourCC, 1);
        file.pop_back();
        add("the only level cut short", file, false);
        file = MakeDDS(8, 8, fourCC, 1);
        file.resize(60);
        add("a header cut short", file, false);
        add("a cube of six faces", MakeDDS(8, 8, fourCC, 2, true), true);
        file = MakeDDS(8, 8, fourCC, 2, true);
        // Clearing 0x8000 leaves 0x7E00: still a cube map, but with five of the six face bits. The
        // data of all six faces is present, so only the header can be the reason for the refusal.
        Put32(file, 112, 0xFE00 & ~0x8000u);
        add("a cube naming five faces", file, false);
        add("a cube of 8 x 4 faces", MakeDDS(8, 4, fourCC, 1, true), false);
        // The header names six faces while the data is five whole chains, for DXT1 200 of the 240
        // bytes.
        add("a cube without its last face's data",
            MakeDDS(8, 8, fourCC, 2, true, chainBytes(fourCC, 8, 2) * 5), false);
        if (fourCC != 0)
            continue;
        // A row of eight 32-bit pixels is 32 bytes. A pitch of 40 adds two pixels of padding and
        // is taken; 28 cannot hold the row, and 34 is not a whole number of pixels. The data is
        // pitch x 8 bytes each time, so no case fails for being short.
        for (const uint32_t pitch : {40u, 28u, 34u}) {
            file = MakeDDS(8, 8, 0, 1, false, pitch * 8);
            Put32(file, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);
            Put32(file, 20, pitch);
            add(pitch == 40 ? "a row pitch wider than the row" : pitch == 28 ? "a row pitch narrower than the row"
                                                                              : "a row pitch of part of a pixel",
                file, pitch == 40);
        }
    }
    cases.push_back({"an unknown FourCC", MakeDDS(4, 4, 0x31495441, 1, false, 64), false});
    // Other images, whose headers alone do not tell a damaged file: a PNG whose end chunk comes
    // before its image data, a 16-bit PGM and the same cut short.
    std::vector<uint8_t> png;
    const std::vector<uint8_t> rgba(4 * 4 * 4, 0x5A);
    // The writer hands its output to a callback that has no captures, so the vector travels
    // through the context pointer. Appending keeps the result right even if the output came in
    // several pieces.
    stbi_write_png_to_func(
        [](void *context, void *data, int size) {
            auto *out = static_cast<std::vector<uint8_t> *>(context);
            out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
        },
        &png, 4, 4, 4, rgba.data(), 16);
    cases.push_back({"a PNG", png, true});
    std::vector<uint8_t> endFirst(png.size());
    // The first 33 bytes are the 8-byte signature and the 25-byte header chunk; the last 12 are
    // the empty end chunk. The end chunk is moved in front of the image data with each chunk kept
    // whole, so lengths and checksums still hold and only the order is wrong.
    auto at = std::copy(png.begin(), png.begin() + 33, endFirst.begin());
    at = std::copy(png.end() - 12, png.end(), at);
    std::copy(png.begin() + 33, png.end() - 12, at);
    cases.push_back({"a PNG whose end chunk comes before its image data", endFirst, false});
    std::string pgm = "P5 2 2 65535\n";
    // A maximum of 65535 means two bytes for each sample, so 2 x 2 samples take 8 bytes. The cut
    // copy below has 7.
    pgm.append(8, '\x40');
    cases.push_back({"a 16-bit PGM", std::vector<uint8_t>(pgm.begin(), pgm.end()), true});
    cases.push_back({"a 16-bit PGM cut short", std::vector<uint8_t>(pgm.begin(), pgm.end() - 1), false});
    // BMPs of 24 bits and a compression, over the bytes of a 1 x 1 image: the decoder would read a
    // compression it does not know as none, from zeros past the end.
    const auto bmp = [](int32_t side, uint32_t compression) {
        // 58 bytes are the 14-byte file header, the 40-byte info header and one 24-bit pixel
        // padded to a row of 4 bytes. The side goes only into the header, so a side of 4096 still
        // leaves 58 bytes.
        std::vector<uint8_t> file(58, 0);
        const auto put32 = [&file](size_t at, uint32_t value) {
            for (size_t i = 0; i < 4; ++i)
                file[at + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, 58);
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(side));
        put32(22, static_cast<uint32_t>(side));
        file[26] = 1;
        file[28] = 24;
        put32(30, compression);
        file[54] = 0x10;
        return file;
    };
    cases.push_back({"a 1 x 1 BMP", bmp(1, 0), true});
    cases.push_back({"a 1 x 1 BMP of compression 6", bmp(1, 6), false});
    cases.push_back({"a BMP of 4096 x 4096 over 58 bytes, of compression 0x80000000", bmp(4096, 0x80000000u), false});
    std::string pbm = "P4\n16 16\n";
    // 16 x 16 pixels of one bit are 32 bytes, so the image data is complete and the refusal is not
    // for its length.
    pbm.append(32, '\x55');
    cases.push_back({"a binary PBM", std::vector<uint8_t>(pbm.begin(), pbm.end()), false});

    Tovik::IDirect3DImp::CubeMapsAvailable = true;
    for (const Case &c : cases) {
        EXPECT_EQ(Tovik::D3DXGetImageInfoFromFileInMemory(c.file.data(), Windows::UINT(c.file.size()), nullptr) == 0,
                  c.taken)
            << c.what << ", without a device";
        for (const bool s3tc : {false, true}) {
            // The capabilities are remembered between textures, so they are dropped before the
            // extension string changes; otherwise the second pass could run with the answer of the
            // first. The string is assigned rather than appended to, which leaves S3TC out of the
            // first pass.
            Tovik::ID3DXStandardTextureImp::ForgetTextureCapabilities();
            trace.strings[GL_EXTENSIONS] = s3tc ? "GL_EXT_texture_compression_s3tc" : "";
            Tovik::ID3DXStandardTextureImp *texture = nullptr;
            EXPECT_EQ(Import(c.file, &texture) == 0, c.taken) << c.what << (s3tc ? ", with S3TC" : ", without S3TC");
            // A refused file leaves the pointer null, and its verdict has already been compared
            // above, so there are no faces to look at and nothing to release.
            if (!texture)
                continue;
            for (int32_t face = 0; face < texture->FaceCount(); ++face)
                EXPECT_TRUE(texture->Level(face, 0).present) << c.what << ", face " << face;
            texture->Release();
        }
    }
    // Without cube maps both refuse a cube.
    Tovik::IDirect3DImp::CubeMapsAvailable = false;
    const std::vector<uint8_t> cube = MakeDDS(8, 8, D3DFMT_DXT1, 2, true);
    EXPECT_NE(Tovik::D3DXGetImageInfoFromFileInMemory(cube.data(), Windows::UINT(cube.size()), nullptr), 0);
    Tovik::ID3DXStandardTextureImp *texture = nullptr;
    EXPECT_NE(Import(cube, &texture), 0);
    if (texture)
        texture->Release();
    // The flag and the remembered capabilities are shared by all textures and outlive this test,
    // so both are put back before it ends.
    Tovik::ID3DXStandardTextureImp::ForgetTextureCapabilities();
}

// 32-bit pixels are read by the file's row pitch and face by face, with S3TC and without.
TEST_F(DDSTest, ThirtyTwoBitCubeFacesAreReadByTheirRowPitch) {
    // Four pixels take 16 bytes, so each row of the file ends in 8 bytes of padding. The six faces
    // take 24 x 4 x 6 = 576 bytes.
    const uint32_t pitch = 24;
    std::vector<uint8_t> file = MakeDDS(4, 4, 0, 1, true, pitch * 4 * 6);
    Put32(file, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);
    Put32(file, 20, pitch);
    // Each pixel holds its own face, row and column, and the padding holds 0xDEADBEEF, so a read
    // from a wrong place shows in the value. Face 2, row 3, column 3 lies at 128 + 11 x 24 + 12 =
    // 404 and is 0xFF020303.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 6; ++x)
                Put32(file, 128 + (face * 4 + y) * pitch + x * 4,
                      x < 4 ? 0xFF000000u | face << 16 | y << 8 | x : 0xDEADBEEF);
    Tovik::IDirect3DImp::CubeMapsAvailable = true;
    for (const bool s3tc : {false, true}) {
        SCOPED_TRACE(s3tc ? "with S3TC" : "without S3TC");
        Tovik::ID3DXStandardTextureImp::ForgetTextureCapabilities();
        trace.strings[GL_EXTENSIONS] = s3tc ? "GL_EXT_texture_compression_s3tc" : "";
        Tovik::ID3DXStandardTextureImp *texture = nullptr;
        ASSERT_EQ(Import(file, &texture), 0);
        ASSERT_EQ(texture->FaceCount(), 6);
        for (int32_t face = 0; face < 6; ++face) {
            const Tovik::TextureLevel &level = texture->Level(face, 0);
            ASSERT_TRUE(level.present) << "face " << face;
            // The last pixel of each face is the one that a wrong row step shifts the furthest. It
            // is found by the texture's own pitch, which need not be the file's 24.
            EXPECT_EQ(reinterpret_cast<const uint32_t *>(level.data + 3 * level.pitch)[3],
                      0xFF000000u | uint32_t(face) << 16 | 3u << 8 | 3u)
                << "face " << face;
        }
        texture->Release();
    }
    Tovik::IDirect3DImp::CubeMapsAvailable = false;
    Tovik::ID3DXStandardTextureImp::ForgetTextureCapabilities();
}

// Asked for a size below every level the file holds, a DXT chain keeps its own first level,
// whether its blocks are kept or decoded into a longer chain of pixels.
TEST_F(DDSTest, AChainAskedSmallerThanItsLevelsKeepsItsFirstLevelOnBothPaths) {
    for (const bool s3tc : {false, true}) {
        SCOPED_TRACE(s3tc ? "with S3TC" : "without S3TC");
        Tovik::ID3DXStandardTextureImp::ForgetTextureCapabilities();
        trace.strings[GL_EXTENSIONS] = s3tc ? "GL_EXT_texture_compression_s3tc" : "";
        Tovik::ID3DXStandardTextureImp *texture = nullptr;
        // The file holds levels of 16 x 16 and 8 x 8, both larger than the 4 x 4 asked for.
        // Leaving out every level above that size would leave no first level at all.
        ASSERT_EQ(Import(MakeDDS(16, 16, D3DFMT_DXT1, 2), &texture, 4, 4), 0);
        EXPECT_TRUE(texture->Level(0, 0).present);
        EXPECT_EQ(texture->Level(0, 0).width, 16u);
        texture->Release();
    }
    Tovik::ID3DXStandardTextureImp::ForgetTextureCapabilities();
}

namespace {
// The replacement for TexImage2D has to be a plain function pointer, so its lambda cannot capture
// the fixture's trace and reaches it through this pointer.
GLTrace *gRefusingTrace = nullptr;
}

// A texture read from a file whose first level GL refuses when it is first bound says so once,
// naming the file, however often it is made again; one that cannot be read names the file too.
TEST_F(DDSTest, ATextureGLRefusesIsReportedOnceWithItsFileName) {
    ScratchFolder folder;
    const std::vector<uint8_t> file = MakeDDS(8, 8, 0, 1);
    ScratchFolder::Write("wall.dds", std::string(file.begin(), file.end()));
    Windows::IDirect3DTexture8 *made = nullptr;
    ASSERT_EQ(Tovik::D3DXCreateTextureFromFile(device, "wall.dds", &made), 0);
    auto *texture = dynamic_cast<Tovik::ID3DXStandardTextureImp *>(made);
    ASSERT_NE(texture, nullptr);
    gRefusingTrace = &trace;
    gGL.TexImage2D = [](GLenum, GLint level, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *) {
        // Only level 0 is refused: its upload queues an out-of-memory error in the trace, as GL
        // would keep one for glGetError.
        if (level == 0)
            gRefusingTrace->errors.push_back(GL_OUT_OF_MEMORY);
    };
    log.Clear();
    device->SetTexture(0, texture);
    device->SetTexture(0, nullptr);
    // Binding again and then uploading directly give the texture further chances to repeat its
    // report, and the count below must still be one.
    device->SetTexture(0, texture);
    texture->upload(NullGLContextRef);
    device->SetTexture(0, nullptr);
    // The replaced TexImage2D writes through this pointer, so no level 0 may be uploaded after
    // this line. The import that follows fails before it has a texture to upload.
    gRefusingTrace = nullptr;
    size_t reports = 0;
    for (const std::string &line : log.Lines())
        if (line.find("\"wall.dds\"") != std::string::npos && line.find("could not be made") != std::string::npos) {
            EXPECT_EQ(line.rfind("ERROR", 0), 0u) << line;
            ++reports;
        }
    EXPECT_EQ(reports, 1u);
    made->Release();

    ScratchFolder::Write("cut.dds", std::string(file.begin(), file.end() - 1));
    log.Clear();
    made = nullptr;
    EXPECT_EQ(Tovik::D3DXCreateTextureFromFile(device, "cut.dds", &made), -2020);
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(Logged("\"cut.dds\"")) << "the file is named";
}

TEST_F(DDSTest, SizeOnlyReadsTheImageSizeAndMakesNoPixels) {
    D3DXIMAGE_INFO info;
    // The struct is filled with 0xAB so that the zeros expected in MipLevels and Format can only
    // come from the import having written them.
    std::memset(&info, 0xAB, sizeof(info));
    Tovik::ID3DXStandardTextureImp *texture = nullptr;
    ASSERT_EQ(Import(MakeDDS(64, 32, D3DFMT_DXT5, 1), &texture, 0, 0, Tovik::kMipLevelsSizeOnly, &info), 0);
    EXPECT_EQ(info.Width, 64u);
    EXPECT_EQ(info.Height, 32u);
    EXPECT_EQ(info.MipLevels, 0u);
    EXPECT_EQ(info.Format, 0u);
    EXPECT_EQ(texture->PixelBuffer(), nullptr);
    texture->Release();
}

TEST_F(DDSTest, APNGLandsTopLeftInAPowerOfTwoLevelOrIsScaledToTheAskedSize) {
    ScratchFolder folder;
    std::vector<uint8_t> rgba(300 * 200 * 4);
    for (size_t i = 0; i < 300 * 200; ++i) {
        rgba[i * 4 + 0] = 0x11;
        rgba[i * 4 + 1] = 0x22;
        rgba[i * 4 + 2] = 0x33;
        rgba[i * 4 + 3] = 0xFF;
    }
    ASSERT_TRUE(stbi_write_png("picture.png", 300, 200, 4, rgba.data(), 300 * 4));
    Windows::IDirect3DTexture8 *made = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Tovik::D3DXCreateTextureFromFileEx(device, "picture.png", 0, 0, 0, 0, 0, 0, 0, 0, 0, &info, nullptr, &made),
              0);
    auto *texture = dynamic_cast<Tovik::ID3DXStandardTextureImp *>(made);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(info.Width, 300u);
    EXPECT_EQ(texture->Description().Width, 300u);
    EXPECT_EQ(texture->Description().Height, 200u);
    // The sides grow to the next power of two, 300 to 512 and 200 to 256. Pixel (299, 199) is the
    // last of the image; column 300 and row 200 are the first outside it and must be clear.
    const Tovik::TextureLevel &level = texture->Level(0, 0);
    EXPECT_EQ(level.width, 512u);
    EXPECT_EQ(level.height, 256u);
    const auto pixel = [&](uint32_t x, uint32_t y) {
        return reinterpret_cast<const uint32_t *>(level.data + y * level.pitch)[x];
    };
    EXPECT_EQ(pixel(0, 0), 0xFF112233u);
    EXPECT_EQ(pixel(299, 199), 0xFF112233u);
    EXPECT_EQ(pixel(300, 0), 0u);
    EXPECT_EQ(pixel(0, 200), 0u);
    made->Release();

    // At 256 x 256 the base level itself is scaled.
    ASSERT_EQ(Tovik::D3DXCreateTextureFromFileEx(device, "picture.png", 256, 256, 1, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                                 &made),
              0);
    texture = dynamic_cast<Tovik::ID3DXStandardTextureImp *>(made);
    EXPECT_EQ(texture->Level(0, 0).width, 256u);
    EXPECT_EQ(texture->Level(0, 0).height, 256u);
    // Each side of the description is the smaller of the image and level 0: the width is min(300,
    // 256) = 256 and the height min(200, 256) = 200.
    EXPECT_EQ(texture->Description().Height, 200u) << "the description keeps the image's own size";
    EXPECT_EQ(texture->Description().Width, 256u) << "but no more than level 0 holds";
    made->Release();

    // A file that is no image fails, and a missing one too.
    ScratchFolder::Write("junk.png", "not an image at all, just some text");
    EXPECT_EQ(Tovik::D3DXCreateTextureFromFile(device, "junk.png", &made), -2020);
    EXPECT_EQ(Tovik::D3DXCreateTextureFromFile(device, "missing.png", &made), -2020);
}

// A texture file that a mesh names is read only beneath the game's folders (here the working
// folder): a link out, written either way, or a name out reads nothing outside.
TEST_F(DDSTest, ATextureFileIsReadOnlyBeneathTheGamesFolders) {
    ScratchFolder folder;
    const std::vector<uint8_t> file = MakeDDS(4, 4, 0, 1);
    ScratchFolder::Write("game/wall.dds", std::string(file.begin(), file.end()));
    ScratchFolder::Write("outside/wall.dds", std::string(file.begin(), file.end()));
    // A relative link is resolved from the folder that holds it, so ../outside leads from game to
    // its sibling. The link inside.dds stays within the folder and is accepted, so links as such
    // are not forbidden.
    std::filesystem::create_symlink("../outside/wall.dds", folder.Path() / "game/out-relative.dds");
    std::filesystem::create_symlink(folder.Path() / "outside/wall.dds", folder.Path() / "game/out-absolute.dds");
    std::filesystem::create_symlink("wall.dds", folder.Path() / "game/inside.dds");
    // The working folder moves down to game, which makes outside a folder beyond the permitted one
    // although both lie in the same scratch folder.
    std::filesystem::current_path(folder.Path() / "game");
    const struct {
        std::string path;
        Windows::HRESULT result;
    } cases[] = {
        {"wall.dds", 0},
        {"inside.dds", 0},
        {(folder.Path() / "game/wall.dds").string(), 0},
        {"out-relative.dds", -2020},
        {"out-absolute.dds", -2020},
        {"../outside/wall.dds", -2020},
        {(folder.Path() / "outside/wall.dds").string(), -2020},
    };
    for (const auto &c : cases) {
        Windows::IDirect3DTexture8 *made = nullptr;
        EXPECT_EQ(Tovik::D3DXCreateTextureFromFile(device, c.path.c_str(), &made), c.result) << c.path;
        EXPECT_EQ(made != nullptr, c.result == 0) << c.path;
        if (made)
            made->Release();
    }
}

// An image taller than the level it is scaled to (a texture file whose size disagrees with its
// image): the description is cut to what level 0 holds, so that copying the level through its
// surface, as a texture's mip chain is made, reads only its pixels.
TEST_F(DDSTest, AnImageScaledBelowItsOwnSizeIsDescribedByWhatLevelZeroHolds) {
    std::vector<uint8_t> rgba(64 * 68 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::memcpy(&rgba[i], "\x11\x22\x33\xFF", 4);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void *context, void *data, int size) {
            auto *out = static_cast<std::vector<uint8_t> *>(context);
            out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
        },
        &png, 64, 68, 4, rgba.data(), 64 * 4);
    Tovik::ID3DXStandardTextureImp *texture = nullptr;
    ASSERT_EQ(Import(png, &texture, 64, 64, 1), 0);
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), 0);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 64u);

    Windows::IDirect3DTexture8 *copy = nullptr;
    ASSERT_EQ(Tovik::D3DXCreateTexture(device, desc.Width, desc.Height, 1, 0, D3DFMT_A8R8G8B8, 0, &copy), 0);
    Windows::IDirect3DSurface8 *from = nullptr, *to = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &from), 0);
    ASSERT_EQ(copy->GetSurfaceLevel(0, &to), 0);
    // Without rectangles the whole surfaces are copied, each as large as its description says. A
    // source still described as 68 rows high would have the copy read past the 64 rows of the
    // level.
    EXPECT_EQ(Tovik::D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0), 0);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), 0);
    // Level 0 (the image in the top-left corner of 64 x 128) scaled to 64 x 64: its first 34 rows
    // are the image's.
    for (const uint32_t y : {0u, 33u})
        EXPECT_EQ(reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(locked.pBits) + y * locked.Pitch)[7],
                  0xFF112233u)
            << "row " << y;
    copy->UnlockRect(0);
    from->Release();
    to->Release();
    copy->Release();
    texture->Release();
}

// A TGA of 3 x 2 pixels, rows from the top, in 16-bit (X1R5G5B5) or 24-bit (BGR) true colour.
std::vector<uint8_t> MakeSmallTga(int bits) {
    // The 18-byte header: type 2 is uncompressed true colour, 3 and 2 are the sides, then come the
    // bits per pixel, and 0x20 puts the first row at the top.
    std::vector<uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, uint8_t(bits), 0x20};
    for (int i = 0; i < 6; ++i) {
        if (bits == 16) {
            const uint16_t word = i == 0 ? 0x7C00 : i == 1 ? 0x03E0 : 0x001F; // red, green, then blue
            file.push_back(uint8_t(word));
            file.push_back(uint8_t(word >> 8));
        } else {
            // The bytes go blue, green, red, so pixel 0 is red, pixel 1 green and the other four
            // blue, the same picture as in 16 bits.
            file.insert(file.end(), {uint8_t(i == 2 ? 0xFF : 0), uint8_t(i == 1 ? 0xFF : 0), uint8_t(i == 0 ? 0xFF : 0)});
        }
    }
    return file;
}

TEST_F(DDSTest, ImagesOfSixteenBitsOrFewerKeepTwoBytePixels) {
    struct Case {
        int bits;
        uint32_t bytes;
        GLenum type;
        D3DFORMAT format; // what the description names, so copies read the pixels at their size
        uint32_t red, green;
    };
    // The alpha bits come out set although the files have no alpha: red 0x7C00 becomes 0xFC00 and
    // green 0x03E0 becomes 0x83E0. The 24-bit file widens to four bytes a pixel with alpha 0xFF.
    const Case cases[] = {{16, 2, GL_UNSIGNED_SHORT_1_5_5_5_REV, D3DFMT_A1R5G5B5, 0xFC00, 0x83E0},
                          {24, 4, GL_UNSIGNED_INT_8_8_8_8_REV, D3DFMT_A8R8G8B8, 0xFFFF0000u, 0xFF00FF00u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        Tovik::ID3DXStandardTextureImp *texture = nullptr;
        ASSERT_EQ(Import(MakeSmallTga(c.bits), &texture), 0);
        EXPECT_EQ(texture->Description().Format, c.format);
        EXPECT_EQ(texture->GLInternalFormat(), GL_RGBA);
        EXPECT_EQ(texture->GLFormat(), GLenum(GL_BGRA));
        EXPECT_EQ(texture->GLType(), c.type);
        const Tovik::TextureLevel &level = texture->Level(0, 0);
        // The width 3 grows to 4 while the height 2 is a power of two already. The pitch follows
        // the grown width: 8 bytes in 16 bits, 16 bytes in 32 bits.
        EXPECT_EQ(level.width, 4u);
        EXPECT_EQ(level.height, 2u);
        EXPECT_EQ(level.pitch, 4 * c.bytes);
        const auto pixel = [&](uint32_t x, uint32_t y) -> uint32_t {
            const uint8_t *at = level.data + y * level.pitch + x * c.bytes;
            return c.bytes == 2 ? *reinterpret_cast<const uint16_t *>(at) : *reinterpret_cast<const uint32_t *>(at);
        };
        EXPECT_EQ(pixel(0, 0), c.red);
        EXPECT_EQ(pixel(1, 0), c.green);
        EXPECT_EQ(pixel(3, 0), 0u) << "the rest of the power-of-two level stays clear";
        texture->Release();
    }
}

TEST_F(DDSTest, ATextureExportedAsDDSImportsAgainWithTheSamePixels) {
    ScratchFolder folder;
    OfferS3TC();
    Windows::IDirect3DTexture8 *plain = nullptr;
    ASSERT_EQ(Tovik::D3DXCreateTexture(device, 8, 8, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, 0, &plain), 0);
    EXPECT_EQ(plain->GetLevelCount(), 4u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(plain->LockRect(0, &locked, nullptr, 0), 0);
    // A grey ramp: each channel is (x + y) x 16, at most 14 x 16 = 224, so no channel carries into
    // the next and alpha stays 0x80.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch)[x] =
                0x80000000u | (x + y) * 16 * 0x010101u;
    plain->UnlockRect(0);
    // The box filter makes the smaller levels from the first.
    ASSERT_EQ(Tovik::D3DXFilterTexture(plain, nullptr, 0, D3DX_FILTER_BOX), 0);
    auto *source = dynamic_cast<Tovik::ID3DXStandardTextureImp *>(plain);
    // The first pixel of level 1 is the mean of 0, 16, 16 and 32, which is 16 or 0x10. The 1 x 1
    // level is the mean of the whole ramp, 7 x 16 = 112 or 0x70.
    EXPECT_EQ(reinterpret_cast<const uint32_t *>(source->Level(0, 1).data)[0], 0x80101010u);
    EXPECT_EQ(reinterpret_cast<const uint32_t *>(source->Level(0, 3).data)[0], 0x80707070u);

    ASSERT_EQ(Tovik::D3DXSaveTextureToFile("plain.dds", D3DXIFF_DDS, plain, nullptr), 0);
    Windows::IDirect3DTexture8 *again = nullptr;
    ASSERT_EQ(Tovik::D3DXCreateTextureFromFile(device, "plain.dds", &again), 0);
    auto *read = dynamic_cast<Tovik::ID3DXStandardTextureImp *>(again);
    ASSERT_EQ(read->LevelCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const Tovik::TextureLevel &a = source->Level(0, i), &b = read->Level(0, i);
        ASSERT_EQ(a.width, b.width);
        // Rows are compared one at a time, each side by its own pitch, so only the pixels count
        // and not how the two textures pad their rows.
        for (uint32_t y = 0; y < a.height; ++y)
            EXPECT_EQ(std::memcmp(a.data + y * a.pitch, b.data + y * b.pitch, a.width * 4), 0) << "level " << i;
    }
    again->Release();

    // A DXT5 copy keeps its blocks through the file; its pixels stay within the block error.
    Windows::IDirect3DTexture8 *blocks = nullptr;
    ASSERT_EQ(Tovik::D3DXCreateTexture(device, 8, 8, 1, 0, D3DFMT_DXT5, 0, &blocks), 0);
    Windows::IDirect3DSurface8 *from = nullptr, *to = nullptr;
    plain->GetSurfaceLevel(0, &from);
    blocks->GetSurfaceLevel(0, &to);
    ASSERT_EQ(Tovik::D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_NONE, 0), 0);
    ASSERT_EQ(Tovik::D3DXSaveTextureToFile("blocks.dds", D3DXIFF_DDS, blocks, nullptr), 0);
    ASSERT_EQ(Tovik::D3DXCreateTextureFromFile(device, "blocks.dds", &again), 0);
    read = dynamic_cast<Tovik::ID3DXStandardTextureImp *>(again);
    ASSERT_TRUE(read->Compressed());
    const auto *written = dynamic_cast<Tovik::ID3DXStandardTextureImp *>(blocks);
    // An 8 x 8 DXT5 level is four blocks of 16 bytes, hence 64. The blocks must come back byte for
    // byte, as they are stored and not encoded a second time.
    EXPECT_EQ(std::memcmp(read->Level(0, 0).data, const_cast<Tovik::ID3DXStandardTextureImp *>(written)->Level(0, 0).data,
                          64),
              0);
    const std::vector<uint32_t> decoded = Tovik::DecodeImage(D3DFMT_DXT5, 8, 8, read->Level(0, 0).data, 32);
    int worst = 0;
    for (uint32_t i = 0; i < 64; ++i) {
        // The decoded pixels and level 0 are walked with one index, which holds because rows of 8
        // pixels lie without gaps. The worst difference is taken over all four channels, alpha
        // included.
        const uint32_t want = reinterpret_cast<const uint32_t *>(source->Level(0, 0).data)[i];
        for (int c = 0; c < 32; c += 8)
            worst = std::max(worst, std::abs(int((decoded[i] >> c) & 0xFF) - int((want >> c) & 0xFF)));
    }
    EXPECT_LE(worst, 24);
    EXPECT_EQ(Tovik::D3DXSaveTextureToFile("other.bmp", 0, blocks, nullptr), -2020) << "DDS only";
    from->Release();
    to->Release();
    again->Release();
    blocks->Release();
    plain->Release();
}
