// Images held in memory: their size, their pixels drawn in either pixel format, and the DXT compressor.
#include "platform/ImageImport/ImageImporter.h"

#include <stb_image_write.h>

#include "tests/platform/ImageImport/JpegFixture.h"
#include "tests/platform/ImageImport/OddImageFixture.h"
#include "tests/platform/ImageImport/PnmFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> BytesOfText(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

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

void PutBig(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t> &png, const char *type, const std::vector<uint8_t> &data) {
    PutBig(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : body) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    png.insert(png.end(), body.begin(), body.end());
    PutBig(png, crc ^ 0xFFFFFFFFu);
}

// A PNG of one row of 8-bit samples of the colour type, its chunks between header and data given,
// the data stored in one uncompressed deflate block.
std::vector<uint8_t> OneRowPng(uint8_t colourType, int width, const std::vector<uint8_t> &samples,
                               const std::vector<std::pair<const char *, std::vector<uint8_t>>> &chunks) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig(header, static_cast<uint32_t>(width));
    PutBig(header, 1);
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    for (const auto &[type, data] : chunks)
        PutChunk(png, type, data);
    std::vector<uint8_t> raw = {0}; // no filter
    raw.insert(raw.end(), samples.begin(), samples.end());
    std::vector<uint8_t> zlib = {0x78, 0x01, 0x01, static_cast<uint8_t>(raw.size()), static_cast<uint8_t>(raw.size() >> 8),
                                 static_cast<uint8_t>(~raw.size()), static_cast<uint8_t>(~raw.size() >> 8)};
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig(zlib, b << 16 | a);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    return png;
}

// An uncompressed 8-bit BMP of one row, its palette of the entries given (B, G, R, 0 each).
std::vector<uint8_t> OneRowBmp(const std::vector<uint8_t> &indices, uint32_t entries) {
    const uint32_t offset = 14 + 40 + 4 * entries;
    const uint32_t rowBytes = (static_cast<uint32_t>(indices.size()) + 3) / 4 * 4;
    std::vector<uint8_t> bmp = {'B', 'M'};
    const auto little = [&bmp](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    little(offset + rowBytes, 4);
    little(0, 4);
    little(offset, 4);
    little(40, 4);
    little(static_cast<uint32_t>(indices.size()), 4);
    little(1, 4);
    little(1, 2);
    little(8, 2);
    little(0, 4);
    little(rowBytes, 4);
    little(2835, 4);
    little(2835, 4);
    little(entries, 4);
    little(0, 4);
    for (uint32_t i = 0; i < entries; ++i)
        little(0x00FF0000u >> (8 * (i % 3)), 4); // red, green, blue...
    bmp.insert(bmp.end(), indices.begin(), indices.end());
    bmp.resize(offset + rowBytes, 0);
    return bmp;
}

// The image drawn as 32-bit words, width x height; empty when it does not draw.
std::vector<uint32_t> Drawn(const std::vector<uint8_t> &file, int width, int height) {
    std::vector<uint32_t> words(static_cast<size_t>(width) * height, 0xDEADBEEFu);
    if (!ImageImport::DrawImage(file.data(), file.size(), ImageImport::PixelFormat::kARGB32,
                                reinterpret_cast<uint8_t *>(words.data()), static_cast<uint32_t>(width) * 4,
                                static_cast<uint32_t>(width), static_cast<uint32_t>(height)))
        words.clear();
    return words;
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
    std::vector<uint8_t> file(18 + bodyBytes, 0x7F);
    std::fill(file.begin(), file.begin() + 18, uint8_t{0});
    file[2] = type;
    file[12] = static_cast<uint8_t>(width);
    file[13] = static_cast<uint8_t>(width >> 8);
    file[14] = static_cast<uint8_t>(height);
    file[15] = static_cast<uint8_t>(height >> 8);
    file[16] = depth;
    file[17] = 0x28;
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


// Binary PNM of 8 and 16 bits, grey and colour, up to a large one: each sample scaled from the
// header's largest value; a file a byte short of its samples is refused.
TEST(ImageImporter, ReadsPnmOfEitherDepthSampleBySample) {
    const struct {
        int channels, width, height;
        uint32_t maxValue;
    } cases[] = {
        {1, 1, 1, 65535}, {3, 1, 1, 65535}, {3, 64, 64, 65535}, {1, 2048, 2048, 65535},
        {1, 3, 5, 1023},  {3, 4, 4, 255},   {1, 5, 2, 15},
    };
    for (const auto &c : cases) {
        const std::string what = std::to_string(c.channels) + " channel(s), " + std::to_string(c.width) + " x " +
                                 std::to_string(c.height) + ", largest value " + std::to_string(c.maxValue);
        const std::vector<uint8_t> file = pnm_fixture::File(c.channels, c.width, c.height, c.maxValue);
        ImageImport::ImageInfo info;
        ASSERT_TRUE(ImageImport::ReadImageInfo(file.data(), file.size(), info)) << what;
        EXPECT_EQ(info.width, c.width) << what;
        EXPECT_EQ(info.height, c.height) << what;
        EXPECT_EQ(info.channels, c.channels) << what;
        EXPECT_EQ(info.bits, c.maxValue > 255 ? 16 : 8) << what;
        EXPECT_EQ(ImageImport::ImageDepth(file.data(), file.size()), c.channels == 1 ? 32 + info.bits : 3 * info.bits)
            << what;
        EXPECT_TRUE(ImageImport::ImageDecodes(file.data(), file.size())) << what;
        const std::vector<uint32_t> words = Drawn(file, c.width, c.height);
        ASSERT_EQ(words.size(), static_cast<size_t>(c.width) * c.height) << what;
        size_t wrong = 0, first = words.size();
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t r = pnm_fixture::Expected(x, y, 0, c.maxValue);
                const uint32_t g = c.channels == 1 ? r : pnm_fixture::Expected(x, y, 1, c.maxValue);
                const uint32_t b = c.channels == 1 ? r : pnm_fixture::Expected(x, y, 2, c.maxValue);
                if (words[static_cast<size_t>(y) * c.width + x] != (0xFF000000u | r << 16 | g << 8 | b) && !wrong++)
                    first = static_cast<size_t>(y) * c.width + x;
            }
        EXPECT_EQ(wrong, 0u) << what << ": first at pixel " << first;

        const std::vector<uint8_t> cut(file.begin(), file.end() - 1);
        int32_t width = 0, height = 0;
        EXPECT_FALSE(ImageImport::ReadImageSize(cut.data(), cut.size(), width, height)) << what;
        EXPECT_FALSE(ImageImport::ImageDecodes(cut.data(), cut.size())) << what;
        EXPECT_TRUE(Drawn(cut, c.width, c.height).empty()) << what;
    }
}

// What a damaged file lacks is drawn as zeros or opaque black, never as memory held; what cannot be
// drawn so is refused, and so is a file cut short of the pixels it stores plainly (BMP, PSD), a
// header claiming more pixels than its format can hold in the file, or samples the decoder would
// convert out of range. A valid file is read whatever its metadata holds, its rows stored from the
// top or the bottom, its header of any kind the decoder reads, its canvas larger than its image. A
// format the import does not read (Radiance HDR, Softimage PIC) and forms of one it does that the
// decoder does not read or would read wrong are refused as such, before the decoder sees them, and
// so is an image too large for the decoder's sizes. The header check, the whole decode, the drawing
// and what is said of a refusal decide alike.
TEST(ImageImporter, ADamagedImageGivesDefinedPixelsOrNone) {
    const std::vector<uint8_t> redGreen = {255, 0, 0, 0, 255, 0};
    std::vector<uint8_t> pngEndDamaged = EncodePNG(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    pngEndDamaged[pngEndDamaged.size() - 12] = 0x7F; // the end chunk's length
    std::vector<uint8_t> jpegWithoutScan = jpeg_fixture::SmallJpeg();
    const uint8_t scanMarker[2] = {0xFF, 0xDA};
    const auto scan = std::search(jpegWithoutScan.begin(), jpegWithoutScan.end(), scanMarker, scanMarker + 2);
    ASSERT_NE(scan, jpegWithoutScan.end());
    jpegWithoutScan.erase(scan, jpegWithoutScan.end() - 2); // keeps the end marker
    // A table segment's marker damaged before the frame: the decoder looks on for the next marker,
    // and the tables stay unset. The writer puts its Huffman tables after the frame; they are moved
    // before it.
    const auto withMarkerDamaged = [](uint8_t kind) {
        std::vector<uint8_t> file = jpeg_fixture::SmallJpeg();
        const uint8_t frame[2] = {0xFF, 0xC0}, tables[2] = {0xFF, 0xC4};
        const auto huffman = std::search(file.begin(), file.end(), tables, tables + 2);
        const size_t length = size_t(huffman[2]) << 8 | huffman[3];
        const std::vector<uint8_t> segment(huffman, huffman + 2 + static_cast<std::ptrdiff_t>(length));
        file.erase(huffman, huffman + static_cast<std::ptrdiff_t>(segment.size()));
        file.insert(std::search(file.begin(), file.end(), frame, frame + 2), segment.begin(), segment.end());
        const uint8_t segmentMarker[2] = {0xFF, kind};
        *std::search(file.begin(), file.end(), segmentMarker, segmentMarker + 2) = 0x7F;
        return file;
    };
    // Two units of coded data, no restart marker between them: an interval of one ends the scan after
    // the first, an interval of two holds both.
    const std::vector<uint8_t> twoUnits = jpeg_fixture::OneColourJpeg(32, 16);
    const auto withRestartInterval = [&twoUnits](uint8_t units) {
        std::vector<uint8_t> file = twoUnits;
        file.insert(file.begin() + 2, {0xFF, 0xDD, 0, 4, 0, units});
        return file;
    };
    // A flat HDR of 4 x 2 pixels, its last two cut off.
    std::vector<uint8_t> hdr;
    const std::vector<float> light = {0.5f, 0.25f, 1.0f, 1.0f, 1.0f, 1.0f, 0.1f, 0.2f, 0.3f, 0.0f, 0.0f, 0.0f,
                                      0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f, 0.2f, 0.4f, 0.8f, 0.8f, 0.4f, 0.2f};
    stbi_write_hdr_to_func(
        [](void *context, void *data, int size) {
            auto *out = static_cast<std::vector<uint8_t> *>(context);
            out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
        },
        &hdr, 4, 2, 3, light.data());
    std::vector<uint8_t> hdrCut(hdr.begin(), hdr.end() - 8);
    const std::vector<uint8_t> bmp = OneRowBmp({0, 1, 1}, 2);
    const std::vector<uint8_t> bmpCut(bmp.begin(), bmp.end() - 2);
    // BMPs of 2 x 2 pixels: red, green over blue, white, as 24-bit colour, 16-bit bit fields
    // (5-6-5) and 8-bit indices, stored from the top; as 24-bit colour and 8-bit indices under an
    // OS/2 header (the indices the last of 256 palette entries), stored from the bottom.
    using odd_image_fixture::Bmp;
    using odd_image_fixture::BmpLayout;
    const std::vector<uint32_t> square = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    const std::vector<std::vector<uint8_t>> colourRows = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};
    std::vector<uint32_t> os2Palette(256, 0x808080u);
    os2Palette[252] = 0xFF0000u;
    os2Palette[253] = 0x00FF00u;
    os2Palette[254] = 0x0000FFu;
    os2Palette[255] = 0xFFFFFFu;
    const std::vector<uint8_t> bmpNoLastPadding = [&] {
        std::vector<uint8_t> file = Bmp(BmpLayout{40, 2, 2, 24, 0, {}, {}}, {colourRows[1], colourRows[0]});
        file.erase(file.end() - 2, file.end()); // the last row's padding
        return file;
    }();
    std::vector<uint32_t> canvas(1000 * 1000, 0);
    canvas[0] = 0xFFFF0000u;
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        int width;
        std::vector<uint32_t> pixels; // empty: refused
        ImageImport::ImageFault fault = ImageImport::ImageFault::kDamaged; // of a refusal
    } cases[] = {
        {"an indexed PNG with indices past its palette of two",
         OneRowPng(3, 4, {0, 1, 2, 200}, {{"PLTE", redGreen}}),
         4,
         {0xFFFF0000u, 0xFF00FF00u, 0xFF000000u, 0xFF000000u}},
        {"an indexed PNG whose transparency table is longer than its palette",
         OneRowPng(3, 2, {0, 1}, {{"PLTE", redGreen}, {"tRNS", {0, 0, 0}}}),
         2,
         {}},
        {"a grey PNG whose transparent value is 16", OneRowPng(0, 2, {16, 200}, {{"tRNS", {0, 16}}}), 2,
         {0x00101010u, 0xFFC8C8C8u}},
        {"a PNG whose only damage is its end chunk's length", pngEndDamaged, 2, Drawn(EncodePNG(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}), 2, 1)},
        {"a JPEG whose end marker comes before its scan", jpegWithoutScan, 8, {}},
        {"a JPEG whose quantization tables' marker is damaged", withMarkerDamaged(0xDB), 8, {}},
        {"a JPEG whose Huffman tables' marker is damaged", withMarkerDamaged(0xC4), 8, {}},
        {"a JPEG whose restart interval ends its scan early", withRestartInterval(1), 32, {}},
        {"a JPEG whose restart interval holds its whole scan", withRestartInterval(2), 32, Drawn(twoUnits, 32, 16)},
        {"a BMP whose pixels lie in its palette of two", OneRowBmp({0, 1, 1}, 2), 3,
         {0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u}},
        {"a BMP with a pixel past its palette of two", OneRowBmp({0, 1, 5}, 2), 3, {}},
        {"a whole flat HDR, a kind the import does not read", hdr, 4, {}, ImageImport::ImageFault::kKindNotRead},
        {"a flat HDR cut two pixels short", hdrCut, 4, {}, ImageImport::ImageFault::kKindNotRead},
        {"a flat HDR of 16 KB whose header claims 16384 x 16384", odd_image_fixture::VastHdr(), 1, {},
         ImageImport::ImageFault::kKindNotRead},
        {"an HDR of runs cut where a run of none follows", odd_image_fixture::CutRunHdr(), 8, {},
         ImageImport::ImageFault::kKindNotRead},
        {"a Softimage PIC cut after its header", odd_image_fixture::CutPic(), 4, {}, ImageImport::ImageFault::kKindNotRead},
        {"a BMP cut two bytes short", bmpCut, 3, {}},
        {"a JPEG whose EXIF, ICC profile and comment hold 0xFF 0xC4",
         odd_image_fixture::WithMetadata(jpeg_fixture::SmallJpeg()), 8, Drawn(jpeg_fixture::SmallJpeg(), 8, 8)},
        {"a PSD whose semi-transparent pixels were blended over white",
         odd_image_fixture::RgbaPsd({200, 200, 200, 255, 255, 255, 255, 128, 0, 0, 0, 0}), 3,
         {0xFFC8C8C8u, 0x80FFFFFFu, 0x00000000u}},
        {"a PSD with a semi-transparent pixel darker than white under it",
         odd_image_fixture::RgbaPsd({0, 0, 0, 128}), 1, {}, ImageImport::ImageFault::kFormNotRead},
        {"a PSD of runs whose semi-transparent pixels were blended over white",
         odd_image_fixture::RgbaPsd({200, 200, 200, 255, 255, 255, 255, 128, 0, 0, 0, 0}, true), 3,
         {0xFFC8C8C8u, 0x80FFFFFFu, 0x00000000u}},
        {"a PSD of runs with a semi-transparent pixel darker than white under it",
         odd_image_fixture::RgbaPsd({255, 255, 255, 0, 255, 10, 255, 200}, true), 2, {},
         ImageImport::ImageFault::kFormNotRead},
        {"a 16-bit PSD cut inside its alpha sample", odd_image_fixture::CutAlphaPsd(), 1, {}},
        {"a PSD stored raw cut 16 KB into its 16384 x 16384 pixels", odd_image_fixture::VastCutPsd(), 1, {}},
        {"a greyscale PSD", odd_image_fixture::PsdHeader(1, 1, 1, 8, 1), 1, {}, ImageImport::ImageFault::kFormNotRead},
        {"a PSD compressed with ZIP", odd_image_fixture::PsdHeader(3, 1, 1, 8, 3, 2), 1, {},
         ImageImport::ImageFault::kFormNotRead},
        {"a PNG of 16384 x 16384 16-bit RGBA pixels", odd_image_fixture::VastPng16(), 1, {},
         ImageImport::ImageFault::kTooLarge},
        {"a JPEG of 16 KB whose frame claims 16384 x 16384", odd_image_fixture::VastJpeg(), 1, {}},
        {"an arithmetic-coded JPEG", odd_image_fixture::ArithmeticJpeg(), 8, {}, ImageImport::ImageFault::kFormNotRead},
        {"a BMP coded in runs", odd_image_fixture::RleBmp(), 2, {}, ImageImport::ImageFault::kFormNotRead},
        {"a BMP of a compression the decoder does not know (6)", Bmp(BmpLayout{40, 2, 2, 24, 6, {}, {}}, colourRows),
         2, {}, ImageImport::ImageFault::kFormNotRead},
        {"a BMP of 4096 x 4096 over a few bytes, of compression 0x80000000",
         Bmp(BmpLayout{40, 4096, 4096, 24, 0x80000000u, {}, {}}, {}), 1, {}, ImageImport::ImageFault::kFormNotRead},
        {"a BMP of 4096 x 4096 over a few bytes, of compression 0xFFFFFFFF",
         Bmp(BmpLayout{40, 4096, 4096, 24, 0xFFFFFFFFu, {}, {}}, {}), 1, {}, ImageImport::ImageFault::kFormNotRead},
        {"a binary PBM (a bitmap)", BytesOfText("P4\n16 16\n" + std::string(32, '\x55')), 1, {},
         ImageImport::ImageFault::kFormNotRead},
        {"a PGM stored as text", BytesOfText("P2\n1 1\n255\n7\n"), 1, {}, ImageImport::ImageFault::kFormNotRead},
        {"a 24-bit BMP stored from the top", Bmp(BmpLayout{40, 2, -2, 24, 0, {}, {}}, colourRows), 2, square},
        {"a 16-bit bit-field BMP stored from the top",
         Bmp(BmpLayout{40, 2, -2, 16, 3, {0xF800, 0x07E0, 0x001F}, {}}, {{0x00, 0xF8, 0xE0, 0x07}, {0x1F, 0x00, 0xFF, 0xFF}}),
         2, square},
        {"an 8-bit BMP stored from the top",
         Bmp(BmpLayout{40, 2, -2, 8, 0, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}}, {{0, 1}, {2, 3}}), 2, square},
        {"a 24-bit OS/2 BMP", Bmp(BmpLayout{12, 2, 2, 24, 0, {}, {}}, {colourRows[1], colourRows[0]}), 2, square},
        {"an 8-bit OS/2 BMP of 256 colours", Bmp(BmpLayout{12, 2, 2, 8, 0, {}, os2Palette}, {{254, 255}, {252, 253}}), 2,
         square},
        {"a BMP without its last row's padding", bmpNoLastPadding, 2, square},
        {"a GIF canvas of 1000 x 1000 holding one pixel", odd_image_fixture::CanvasGif(1000, 1000), 1000, canvas},
        {"a GIF canvas of 16384 x 16384 over a few bytes", odd_image_fixture::CanvasGif(16384, 16384), 1, {}},
        {"a 16-bit PPM whose sample bytes wrap 64 bits", odd_image_fixture::WrappingPpm(), 1, {}},
    };
    for (const auto &c : cases) {
        const bool read = !c.pixels.empty();
        const int height = static_cast<int>(c.pixels.empty() ? 1 : c.pixels.size() / c.width);
        int32_t width = 0, imageHeight = 0;
        EXPECT_EQ(ImageImport::ReadImageSize(c.file.data(), c.file.size(), width, imageHeight), read) << c.what;
        EXPECT_EQ(ImageImport::ImageDecodes(c.file.data(), c.file.size()), read) << c.what;
        EXPECT_EQ(Drawn(c.file, c.width, height) == c.pixels, true) << c.what;
        const ImageImport::ImageVerdict verdict = ImageImport::ExamineImage(c.file.data(), c.file.size());
        // A file whose header reads but whose decoding fails is damaged.
        const ImageImport::ImageFault fault =
            verdict.fault == ImageImport::ImageFault::kNone && !read ? ImageImport::ImageFault::kDamaged : verdict.fault;
        EXPECT_EQ(fault, read ? ImageImport::ImageFault::kNone : c.fault) << c.what << ": " << ImageImport::RefusalText(verdict);
    }
}

// The decoder sets aside a GIF's whole canvas, whatever the file holds: a canvas of more than 4096 x
// 4096 pixels is read only where its first image's coded data fills all but 4096 x 4096 of them,
// which the header check decides without decoding.
TEST(ImageImporter, AGifCanvasBeyondFourThousandSquareMustBeFilledByItsImage) {
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        bool read;
    } cases[] = {
        {"a 4096 x 4096 canvas of one pixel", odd_image_fixture::FilledCanvasGif(4096, 4096, 1, 1), true},
        {"a 4097 x 4097 canvas of two rows' pixels", odd_image_fixture::FilledCanvasGif(4097, 4097, 4097, 2), true},
        {"a 4097 x 4097 canvas of one row's pixels", odd_image_fixture::FilledCanvasGif(4097, 4097, 4097, 1), false},
        {"a 4097 x 4097 canvas of one pixel", odd_image_fixture::FilledCanvasGif(4097, 4097, 1, 1), false},
        {"a 16384 x 16384 canvas of one pixel", odd_image_fixture::CanvasGif(16384, 16384), false},
    };
    for (const auto &c : cases) {
        int32_t width = 0, height = 0;
        EXPECT_EQ(ImageImport::ReadImageSize(c.file.data(), c.file.size(), width, height), c.read) << c.what;
    }
}

namespace {

// A form the import does not read is named with its format: an unknown BMP compression (read
// unsigned, as the field is stored) and a PNM bitmap.
TEST(ImageImporter, FormsNotReadAreNamedWithTheirFormat) {
    using odd_image_fixture::Bmp;
    using odd_image_fixture::BmpLayout;
    const struct {
        std::vector<uint8_t> file;
        const char *text;
    } cases[] = {
        {Bmp(BmpLayout{40, 1, 1, 24, 0x80000000u, {}, {}}, {{1, 2, 3}}),
         "a BMP image with a compression it does not know (neither none, bit fields, RLE, JPEG nor PNG): a form the "
         "import does not read"},
        {BytesOfText("P4\n16 16\n" + std::string(32, '\0')),
         "a PNM image that is a bitmap (P4, one bit a pixel): a form the import does not read"},
        {BytesOfText("P1\n1 1\n0\n"), "a PNM image stored as text (P1, P2 or P3): a form the import does not read"},
        {BytesOfText("nothing of an image"),
         "not an image of a kind the import reads (PNG, JPEG, TGA, BMP, GIF, PSD or PNM)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ImageImport::RefusalText(ImageImport::ExamineImage(c.file.data(), c.file.size())), c.text);
        // A form not read never reaches the decoder (data of no format goes to it as a TGA).
        if (c.text[0] == 'a') {
            EXPECT_FALSE(ImageImport::DecoderCanTake(c.file.data(), c.file.size())) << c.text;
        }
    }
}

} // namespace
