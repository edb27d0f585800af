#pragma once
// A small JPEG written by stb's writer, and the same JPEG with one more Huffman table segment after
// its start marker: a DC table of the given number of codes (15- and 16-bit long, so that the
// lengths never run out), which the file's own tables replace before its scan. And a JPEG of one
// colour, whose coded data holds no 0xFF byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <stb_image_write.h>

namespace jpeg_fixture {

inline std::vector<uint8_t> WrittenJpeg(int width, int height, const std::vector<uint8_t> &rgb) {
    std::vector<uint8_t> file;
    stbi_write_jpg_to_func(
        [](void *context, void *data, int size) {
            auto *out = static_cast<std::vector<uint8_t> *>(context);
            out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
        },
        &file, width, height, 3, rgb.data(), 90);
    return file;
}

inline std::vector<uint8_t> SmallJpeg() {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8 * 8; ++i)
        for (int c = 0; c < 3; ++c)
            rgb.push_back(static_cast<uint8_t>(i * 4 + c * 60));
    return WrittenJpeg(8, 8, rgb);
}

inline std::vector<uint8_t> OneColourJpeg(int width, int height) {
    return WrittenJpeg(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 100));
}

inline std::vector<uint8_t> WithHuffmanTableOf(int codes) {
    const int longest = codes < 255 ? codes : 255;
    std::vector<uint8_t> segment = {0xFF, 0xC4, 0, 0, 0x00};
    for (int length = 1; length <= 16; ++length)
        segment.push_back(static_cast<uint8_t>(length == 16 ? longest : length == 15 ? codes - longest : 0));
    for (int i = 0; i < codes; ++i)
        segment.push_back(static_cast<uint8_t>(i));
    const size_t length = segment.size() - 2;
    segment[2] = static_cast<uint8_t>(length >> 8);
    segment[3] = static_cast<uint8_t>(length & 0xFF);
    std::vector<uint8_t> file = SmallJpeg();
    file.insert(file.begin() + 2, segment.begin(), segment.end());
    return file;
}

} // namespace jpeg_fixture
