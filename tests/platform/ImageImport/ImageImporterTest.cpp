// Images held in memory: their size, their pixels drawn in either pixel format, and the DXT compressor.
#include "platform/ImageImport/ImageImporter.h"

#include <stb_image_write.h>

#include "tests/platform/ImageImport/JpegFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> EncodePNG(int width, int height, const std::vector<uint8_t> &rgba, int channels = 4) {
    std::vector<uint8_t> file;
    stbi_write_png_to_func(
        [](void *context, void *data, int size) {
            auto *out = static_cast<std::vector<uint8_t> *>(context);
            out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
        },
        &file, width, height, channels, rgba.data(), width * channels);
    return file;
}

} // namespace

TEST(ImageImporter, DrawsAnImageTopLeftInEitherPixelFormat) {
    // 3 x 2: opaque red, half-transparent green, clear blue; then three white pixels.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const std::vector<uint8_t> png = EncodePNG(3, 2, rgba);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(ImageImport::ReadImageSize(png.data(), png.size(), width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);

    std::vector<uint32_t> words(4 * 4, 0xDEADBEEFu);
    ASSERT_TRUE(ImageImport::DrawImage(png.data(), png.size(), ImageImport::PixelFormat::kARGB32,
                                       reinterpret_cast<uint8_t *>(words.data()), 16, 4, 4));
    EXPECT_EQ(words[0], 0xFFFF0000u);
    EXPECT_EQ(words[1], 0x8000FF00u) << "straight alpha";
    EXPECT_EQ(words[2], 0x000000FFu);
    EXPECT_EQ(words[3], 0xDEADBEEFu) << "outside the image nothing is written";
    EXPECT_EQ(words[4], 0xFFFFFFFFu);

    std::vector<uint16_t> shorts(2 * 2, 0);
    ASSERT_TRUE(ImageImport::DrawImage(png.data(), png.size(), ImageImport::PixelFormat::kL555,
                                       reinterpret_cast<uint8_t *>(shorts.data()), 4, 2, 2));
    EXPECT_EQ(shorts[0], 0xFC00u);
    EXPECT_EQ(shorts[1], 0x83E0u);
    EXPECT_EQ(shorts[2], 0xFFFFu) << "the bitmap cuts the image";

    const char junk[] = "certainly not an image";
    EXPECT_FALSE(ImageImport::ReadImageSize(reinterpret_cast<const uint8_t *>(junk), sizeof(junk), width, height));
    EXPECT_FALSE(ImageImport::DrawImage(reinterpret_cast<const uint8_t *>(junk), sizeof(junk),
                                        ImageImport::PixelFormat::kARGB32, reinterpret_cast<uint8_t *>(words.data()),
                                        16, 4, 4));
}

// A TGA header (type 2 plain truecolour, 10 runs-of-pixels) of the size and depth, then the body.
std::vector<uint8_t> Tga(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, size_t bodyBytes) {
    std::vector<uint8_t> file(18, 0);
    file[2] = type;
    file[12] = static_cast<uint8_t>(width);
    file[13] = static_cast<uint8_t>(width >> 8);
    file[14] = static_cast<uint8_t>(height);
    file[15] = static_cast<uint8_t>(height >> 8);
    file[16] = depth;
    file[17] = 0x28;
    file.resize(18 + bodyBytes, 0x7F);
    return file;
}

TEST(ImageImporter, RefusesAFileTooShortForThePixelsItsHeaderPromises) {
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        bool read;
    };
    std::vector<uint8_t> runs = Tga(10, 256, 1, 32, 2 * 5);
    runs[18] = runs[23] = 0xFF; // two runs of 128 pixels each
    const std::vector<Case> cases = {
        {"a whole plain TGA", Tga(2, 3, 2, 32, 3 * 2 * 4), true},
        {"a plain TGA a byte short", Tga(2, 3, 2, 32, 3 * 2 * 4 - 1), false},
        {"a header alone asking for 1027 x 9730 pixels", Tga(2, 1027, 9730, 32, 4), false},
        {"the fewest runs that hold 256 pixels", runs, true},
        {"runs that hold fewer pixels than asked", Tga(10, 4096, 4096, 32, 5 * 1000), false},
        {"a 1 x 1 PNG", EncodePNG(1, 1, {1, 2, 3, 4}), true},
    };
    for (const Case &c : cases) {
        int32_t width = 0, height = 0;
        EXPECT_EQ(ImageImport::ReadImageSize(c.file.data(), c.file.size(), width, height), c.read) << c.what;
        uint32_t pixel = 0;
        EXPECT_EQ(ImageImport::DrawImage(c.file.data(), c.file.size(), ImageImport::PixelFormat::kARGB32,
                                         reinterpret_cast<uint8_t *>(&pixel), 4, 1, 1),
                  c.read)
            << c.what;
    }
}

// Files the decoder of Debian 12 would mishandle never reach it: a JPEG Huffman table of more than
// 256 codes (built past the end of its arrays; 256 codes still do), a PNM header number beyond an
// int (read into one, overflowing), a PNG image data chunk claiming more than the file holds (its
// memory set aside before it is read).
TEST(ImageImporter, RefusesWhatTheDecoderWouldMishandle) {
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        bool read;
    };
    const auto text = [](const std::string &header, size_t pixelBytes) {
        std::vector<uint8_t> file(header.begin(), header.end());
        file.resize(file.size() + pixelBytes, 0x40);
        return file;
    };
    std::vector<uint8_t> vastData = EncodePNG(2, 2, std::vector<uint8_t>(16, 0x80));
    const std::string idat = "IDAT";
    const auto chunk = std::search(vastData.begin(), vastData.end(), idat.begin(), idat.end());
    ASSERT_NE(chunk, vastData.end());
    chunk[-4] = 0x7F; // the chunk's length, big-endian: 0x7FFFFF00
    chunk[-3] = chunk[-2] = 0xFF;
    chunk[-1] = 0x00;
    const std::vector<Case> cases = {
        {"the JPEG as written", jpeg_fixture::SmallJpeg(), true},
        {"a table of 256 codes before its own", jpeg_fixture::WithHuffmanTableOf(256), true},
        {"a table of 300 codes before its own", jpeg_fixture::WithHuffmanTableOf(300), false},
        {"a 2 x 2 grey PNM with a comment", text("P5\n# 99999999999\n2 2\n255\n", 4), true},
        {"a PNM 2222222222 wide", text("P5 2222222222 2 255\n", 64), false},
        {"a PNM whose largest value is 99999999999", text("P6 2 2 99999999999\n", 12), false},
        {"a 2 x 2 PNG", EncodePNG(2, 2, std::vector<uint8_t>(16, 0x80)), true},
        {"a 2 x 2 PNG whose image data claims 2 GB", vastData, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ImageImport::DecoderCanTake(c.file.data(), c.file.size()), c.read) << c.what;
        int32_t width = 0, height = 0;
        EXPECT_EQ(ImageImport::ReadImageSize(c.file.data(), c.file.size(), width, height), c.read) << c.what;
        uint32_t pixels[8 * 8] = {};
        EXPECT_EQ(ImageImport::DrawImage(c.file.data(), c.file.size(), ImageImport::PixelFormat::kARGB32,
                                         reinterpret_cast<uint8_t *>(pixels), 8 * 4, 8, 8),
                  c.read)
            << c.what;
    }
}

TEST(ImageImporter, CompressesABlockToItsFormatsSize) {
    std::vector<uint8_t> rgba(64);
    for (int i = 0; i < 16; ++i) {
        rgba[i * 4 + 0] = 0xF8;
        rgba[i * 4 + 1] = 0;
        rgba[i * 4 + 2] = 0;
        rgba[i * 4 + 3] = 255;
    }
    uint8_t block[17] = {};
    block[8] = block[16] = 0x5A;
    ImageImport::CompressDXTBlock(block, rgba.data(), false);
    // Red end points (their high byte holds the red bits), and nothing past the eight bytes.
    EXPECT_GE(block[1] | block[3], 0xC0);
    EXPECT_EQ(block[8], 0x5A);
    ImageImport::CompressDXTBlock(block, rgba.data(), true);
    EXPECT_EQ(block[0], 255) << "DXT5 alpha end point";
    EXPECT_EQ(block[16], 0x5A);
}

TEST(ImageImporter, TheDepthIsThatOfTheStoredImage) {
    const std::vector<uint8_t> pixels(2 * 2 * 4, 200);
    // A TGA of 2 x 1 pixels in 16-bit true colour; one in 8-bit grey.
    std::vector<uint8_t> tga16 = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, 0x20, 0x00, 0x7C, 0xE0, 0x03};
    std::vector<uint8_t> tgaGrey = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x20, 10, 20};
    const std::string junk = "no image here, just a few words of text";
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        int32_t depth;
    } cases[] = {
        {"PNG RGBA", EncodePNG(2, 2, pixels, 4), 32},
        {"PNG RGB", EncodePNG(2, 2, pixels, 3), 24},
        {"PNG grey", EncodePNG(2, 2, pixels, 1), 40},
        {"TGA 16", tga16, 16},
        {"TGA grey", tgaGrey, 40},
        {"not an image", std::vector<uint8_t>(junk.begin(), junk.end()), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageImport::ImageDepth(c.file.data(), c.file.size()), c.depth) << c.what;
    EXPECT_EQ(ImageImport::ImageDepth(nullptr, 10), 0);
}

