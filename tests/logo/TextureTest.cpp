// Logo textures decoded from TGA files the test writes: level 0 is the image raised to powers of
// two, the image in its top-left corner and zero bytes elsewhere.
#include "LogoTestFolder.h"
#include "logo/Core/LocalizedFile.h"
#include "logo/LoadLogoTexture.h"
#include "logo/Rendering/GL.h"
#include "logo/Rendering/Texture.h"
#include "tests/platform/ImageImport/JpegFixture.h"
#include "tests/platform/ImageImport/PnmFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An uncompressed TGA, first row on top; pixel (x, y) has r = x, g = y, b = 7, a = 200.
std::string Tga(int width, int height, int bits) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = static_cast<char>(bits);
    bytes[17] = static_cast<char>(0x20 | (bits == 32 ? 8 : bits == 16 ? 1 : 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t r = static_cast<uint8_t>(x), g = static_cast<uint8_t>(y), b = 7, a = 200;
            if (bits == 16) {
                const uint16_t pixel = static_cast<uint16_t>(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                bytes += static_cast<char>(pixel & 0xFF);
                bytes += static_cast<char>(pixel >> 8);
            } else {
                bytes += static_cast<char>(b);
                bytes += static_cast<char>(g);
                bytes += static_cast<char>(r);
                if (bits == 32)
                    bytes += static_cast<char>(a);
            }
        }
    }
    return bytes;
}

uint32_t Pixel32(const Tovik::Texture &texture, int x, int y) {
    const TextureLevel &level = texture.GetLevel(0);
    uint32_t pixel;
    std::memcpy(&pixel, level.data + static_cast<size_t>(y) * level.pitch + x * 4, 4);
    return pixel;
}

} // namespace

TEST(LogoTexture, A300By60ImageLiesInTheTopLeftOf512By64) {
    LogoTestFolder folder;
    const std::string path = folder.Write("wide.tga", Tga(300, 60, 32));
    Tovik::Texture *texture = (new Tovik::Texture)->LoadFromFile(path.c_str());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 512);
    EXPECT_EQ(texture->GetHeight(), 64);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    EXPECT_EQ(texture->GetLevel(0).pitch, 512u * 4);
    EXPECT_EQ(texture->GetType(), static_cast<uint32_t>(GL_UNSIGNED_INT_8_8_8_8_REV));
    EXPECT_EQ(texture->GetFormat(), static_cast<uint32_t>(GL_BGRA));
    // A, R, G, B from the high byte down.
    EXPECT_EQ(Pixel32(*texture, 0, 0), 0xC8000007u);
    EXPECT_EQ(Pixel32(*texture, 299, 59), 0xC82B3B07u);
    EXPECT_EQ(Pixel32(*texture, 300, 0), 0u) << "right of the image";
    EXPECT_EQ(Pixel32(*texture, 0, 60), 0u) << "below the image";
    EXPECT_EQ(Pixel32(*texture, 511, 63), 0u);
    delete texture;
}

TEST(LogoTexture, DepthsSizesAndFailures) {
    LogoTestFolder folder;
    Tovik::Texture *square = (new Tovik::Texture)->LoadFromFile(folder.Write("sq.tga", Tga(256, 256, 24)).c_str());
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->GetWidth(), 256);
    EXPECT_EQ(square->GetLevel(0).pitch, 256u * 4) << "24 bits: 4-byte pixels";
    delete square;

    Tovik::Texture *narrow = (new Tovik::Texture)->LoadFromFile(folder.Write("n.tga", Tga(5, 3, 16)).c_str());
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->GetWidth(), 8);
    EXPECT_EQ(narrow->GetHeight(), 4);
    EXPECT_EQ(narrow->GetLevel(0).pitch, 8u * 2) << "16 bits: 2-byte pixels";
    EXPECT_EQ(narrow->GetType(), static_cast<uint32_t>(GL_UNSIGNED_SHORT_1_5_5_5_REV));
    uint16_t pixel;
    std::memcpy(&pixel, narrow->GetLevel(0).data + 2 * 4, 2);
    EXPECT_EQ(pixel, 0x8000 | (0 << 10) | (0 << 5) | (7 >> 3)) << "x 4 of row 0";
    delete narrow;

    // A header that claims a huge image, a file a byte too short for its pixels, a header of a few
    // bytes that claims 4000 x 4000 pixels, text and a missing file: no texture.
    std::string huge = Tga(2, 2, 32);
    huge[12] = static_cast<char>(0xFF);
    huge[13] = 0x7F;
    std::string cut = Tga(5, 3, 24);
    cut.pop_back();
    std::string claims = Tga(0, 0, 32) + "abcd";
    claims[12] = claims[14] = static_cast<char>(4000 & 0xFF);
    claims[13] = claims[15] = static_cast<char>(4000 >> 8);
    for (const std::string &bytes : {huge, cut, claims, std::string("not an image at all, really")})
        EXPECT_EQ((new Tovik::Texture)->LoadFromFile(folder.Write("bad.tga", bytes).c_str()), nullptr);
    EXPECT_EQ((new Tovik::Texture)->LoadFromFile((folder / "missing.tga").c_str()), nullptr);
}

// A JPEG holding a Huffman table of more codes than symbols, which the decoder of Debian 12 would
// build past the end of its arrays, makes no texture; the same JPEG without it does.
TEST(LogoTexture, AJpegWhoseHuffmanTableHoldsMoreCodesThanSymbolsMakesNoTexture) {
    LogoTestFolder folder;
    const std::vector<uint8_t> plain = jpeg_fixture::SmallJpeg();
    const std::vector<uint8_t> damaged = jpeg_fixture::WithHuffmanTableOf(300);
    Tovik::Texture *texture =
        (new Tovik::Texture)->LoadFromFile(folder.Write("plain.jpg", std::string(plain.begin(), plain.end())).c_str());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 8);
    delete texture;
    EXPECT_EQ((new Tovik::Texture)
                  ->LoadFromFile(folder.Write("damaged.jpg", std::string(damaged.begin(), damaged.end())).c_str()),
              nullptr);
}

// The name is looked for where it is opened (the working folder, then the resource folder), as a
// file: a folder of that name in the working folder does not hide the name with ".tga".
TEST(LogoTexture, LoadLogoTextureTriesTheNameThenTheNameWithTga) {
    LogoTestFolder folder;
    folder.Write("Resources/pelLogo.tga", Tga(4, 4, 32));
    folder.Write("work/plain", Tga(2, 2, 32));
    folder.Write("Resources/plainonlyhere", Tga(8, 8, 32));
    folder.Write("work/pelLogo/inside", "a folder named as the logo");
    SetLocalizationForTesting((folder / "Resources/").c_str(), "", "");
    WorkingFolder work(folder / "work");
    Tovik::Texture *logo = LoadLogoTexture(nullptr, "pelLogo");
    ASSERT_NE(logo, nullptr) << "found as pelLogo.tga in the resource folder, past the folder pelLogo";
    EXPECT_EQ(logo->GetWidth(), 4);
    delete logo;
    Tovik::Texture *plain = LoadLogoTexture(nullptr, "plain");
    ASSERT_NE(plain, nullptr);
    delete plain;
    Tovik::Texture *resource = LoadLogoTexture(nullptr, "plainonlyhere");
    ASSERT_NE(resource, nullptr) << "found by its plain name in the resource folder";
    EXPECT_EQ(resource->GetWidth(), 8);
    delete resource;
    EXPECT_EQ(LoadLogoTexture(nullptr, "absent"), nullptr);
    SetLocalizationForTesting(nullptr, nullptr, nullptr);
}

// The logo's texture in the game's folder is read only beneath it: a plain file and a link to a
// file beside it are, while a relative or absolute link out of the folder is refused with an error
// and a FIFO in its place is passed by without waiting; the outside image never shows.
TEST(LogoTexture, ATextureThatLeadsOutOfItsFolderIsNotRead) {
    enum Place { kPlain, kLinkBeside, kLinkOut, kAbsoluteLinkOut, kFifo };
    struct Case {
        const char *name;
        Place place;
        bool read;
        const char *error; // a part of the error written, or null for none
    };
    const Case cases[] = {
        {"a plain file", kPlain, true, nullptr},
        {"a link to a file beside it", kLinkBeside, true, nullptr},
        {"a relative link out", kLinkOut, false, "is a link that leads out of its folder: it is not read"},
        {"an absolute link out", kAbsoluteLinkOut, false, "is a link that leads out of its folder: it is not read"},
        {"a FIFO (not a file: looked for no further)", kFifo, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogoTestFolder folder;
        folder.Write("outside.tga", Tga(16, 16, 32));
        folder.Write("work/beside.tga", Tga(4, 4, 32));
        const std::string texture = folder / "work/pelLogo.tga";
        if (c.place == kPlain)
            folder.Write("work/pelLogo.tga", Tga(4, 4, 32));
        else if (c.place == kLinkBeside)
            ASSERT_EQ(symlink("beside.tga", texture.c_str()), 0);
        else if (c.place == kLinkOut)
            ASSERT_EQ(symlink("../outside.tga", texture.c_str()), 0);
        else if (c.place == kAbsoluteLinkOut)
            ASSERT_EQ(symlink((folder / "outside.tga").c_str(), texture.c_str()), 0);
        else
            ASSERT_EQ(mkfifo(texture.c_str(), 0600), 0);
        SetLocalizationForTesting((folder / "Resources/").c_str(), "", "");
        WorkingFolder work(folder / "work");
        ::testing::internal::CaptureStderr();
        Tovik::Texture *logo = LoadLogoTexture(nullptr, "pelLogo");
        Tovik::Texture *direct = (new Tovik::Texture)->LoadFromFile(texture.c_str());
        const std::string err = ::testing::internal::GetCapturedStderr();
        SetLocalizationForTesting(nullptr, nullptr, nullptr);
        EXPECT_EQ(logo != nullptr, c.read);
        EXPECT_EQ(direct != nullptr, c.read);
        if (logo) {
            EXPECT_EQ(logo->GetWidth(), 4) << "the file beneath the folder, never the outside one";
        }
        if (direct) {
            EXPECT_EQ(direct->GetWidth(), 4);
        }
        delete logo;
        delete direct;
        if (c.error)
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

// 16-bit PNM, grey and colour, decoded sample by sample: grey into 2-byte pixels (16 bits a pixel),
// colour into 4-byte ones.
TEST(LogoTexture, SixteenBitPnmIsDecodedSampleBySample) {
    LogoTestFolder folder;
    const struct {
        int channels, width, height;
    } cases[] = {{1, 1, 1}, {3, 1, 1}, {3, 64, 64}, {1, 2048, 2048}};
    for (const auto &c : cases) {
        const std::string what = std::to_string(c.channels) + " channel(s), " + std::to_string(c.width) + " x " +
                                 std::to_string(c.height);
        const std::vector<uint8_t> file = pnm_fixture::File(c.channels, c.width, c.height, 65535);
        Tovik::Texture *texture =
            (new Tovik::Texture)->LoadFromFile(folder.Write("deep.pnm", std::string(file.begin(), file.end())).c_str());
        ASSERT_NE(texture, nullptr) << what;
        const TextureLevel &level = texture->GetLevel(0);
        const bool grey = c.channels == 1;
        EXPECT_EQ(texture->GetType(), static_cast<uint32_t>(grey ? GL_UNSIGNED_SHORT_1_5_5_5_REV : GL_UNSIGNED_INT_8_8_8_8_REV))
            << what;
        size_t wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t r = pnm_fixture::Expected(x, y, 0, 65535);
                if (grey) {
                    uint16_t pixel;
                    std::memcpy(&pixel, level.data + static_cast<size_t>(y) * level.pitch + x * 2, 2);
                    wrong += pixel != (0x8000 | (r >> 3) << 10 | (r >> 3) << 5 | r >> 3);
                } else {
                    const uint32_t g = pnm_fixture::Expected(x, y, 1, 65535), b = pnm_fixture::Expected(x, y, 2, 65535);
                    wrong += Pixel32(*texture, x, y) != (0xFF000000u | r << 16 | g << 8 | b);
                }
            }
        EXPECT_EQ(wrong, 0u) << what;
        delete texture;
    }
    // Cut by a byte: no texture.
    std::vector<uint8_t> cut = pnm_fixture::File(3, 4, 4, 65535);
    cut.pop_back();
    EXPECT_EQ((new Tovik::Texture)->LoadFromFile(folder.Write("cut.pnm", std::string(cut.begin(), cut.end())).c_str()),
              nullptr);
}
