#pragma once
// Images that once went wrong, for the importer's tests and the fuzz targets' seeds: a JPEG with
// application and comment segments whose payloads hold 0xFF 0xC4, a PSD of RGBA pixels stored raw,
// an HDR header claiming a vast image over a few kilobytes of pixels, a PPM whose sample bytes
// overflow 64 bits; BMPs of every header and row order, a GIF canvas larger than its image, cut
// files of formats the import does not read, a vast PSD and PNG, and forms of formats the decoder
// does not read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/ImageImport/JpegFixture.h"

namespace odd_image_fixture {

// A segment of the marker whose payload is the bytes given.
inline std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t> &payload) {
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> segment = {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    return segment;
}

// A payload that opens with the name given and holds 0xFF 0xC4 followed by 16 bytes summing past
// 256, as an ICC profile or camera notes may.
inline std::vector<uint8_t> PayloadWithTableMarker(const std::string &name) {
    std::vector<uint8_t> payload(name.begin(), name.end());
    payload.push_back(0);
    payload.insert(payload.end(), {0xFF, 0xC4, 0x01, 0x00, 0x10});
    for (int i = 0; i < 16; ++i)
        payload.push_back(0xF0);
    payload.insert(payload.end(), {0xFF, 0xC4});
    return payload;
}

// The JPEG given with an EXIF (APP1), an ICC profile (APP2) and a comment segment after its start
// marker, each carrying 0xFF 0xC4 in its payload.
inline std::vector<uint8_t> WithMetadata(const std::vector<uint8_t> &jpeg) {
    std::vector<uint8_t> file(jpeg.begin(), jpeg.begin() + 2);
    for (const auto &segment : {Segment(0xE1, PayloadWithTableMarker("Exif")),
                                Segment(0xE2, PayloadWithTableMarker("ICC_PROFILE")),
                                Segment(0xFE, PayloadWithTableMarker("made by a camera"))})
        file.insert(file.end(), segment.begin(), segment.end());
    file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
    return file;
}

// A PSD of one row of 8-bit RGBA pixels (R, G, B, A each, up to 128 pixels), stored raw or as
// runs: its header, empty colour mode, resource and layer sections, then each channel's plane (as
// runs, a byte count for each channel's row, then each plane as one literal run).
inline std::vector<uint8_t> RgbaPsd(const std::vector<uint8_t> &rgba, bool runs = false) {
    const uint32_t width = static_cast<uint32_t>(rgba.size() / 4);
    std::vector<uint8_t> file = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1};
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<uint8_t>(width >> shift));
    file.insert(file.end(), {0, 8, 0, 3});
    file.resize(file.size() + 12, 0); // three empty sections
    file.insert(file.end(), {0, static_cast<uint8_t>(runs ? 1 : 0)});
    if (runs)
        for (size_t channel = 0; channel < 4; ++channel)
            file.insert(file.end(), {0, static_cast<uint8_t>(width + 1)});
    for (size_t channel = 0; channel < 4; ++channel) {
        if (runs)
            file.push_back(static_cast<uint8_t>(width - 1));
        for (uint32_t x = 0; x < width; ++x)
            file.push_back(rgba[4 * x + channel]);
    }
    return file;
}

// A flat Radiance HDR of 16 KB whose header claims 16384 x 16384 pixels.
inline std::vector<uint8_t> VastHdr() {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 16384 +X 16384\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    for (size_t i = 0; file.size() < 16384; ++i)
        file.push_back(static_cast<uint8_t>(i % 4 == 3 ? 128 : 0x40));
    return file;
}

// A 16-bit PPM whose header's width x height x 6 bytes wraps past 2^64.
inline std::vector<uint8_t> WrappingPpm() {
    const std::string header = "P6 1684887088 1824726041 65535\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    file.resize(file.size() + 64, 0x40);
    return file;
}

inline void PutLittle(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutBig(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A BMP of the rows given (each padded to four bytes, in file order), of a header of 40 bytes (or
// 12, OS/2's: 16-bit sizes, 3-byte palette entries), the palette's entries (B, G, R each) and, for
// compression 3, the colour masks.
struct BmpLayout {
    uint32_t header = 40;
    int32_t width = 1, height = 1; // negative height: rows from the top
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;   // R, G, B
    std::vector<uint32_t> palette; // 0x00RRGGBB each
};
inline std::vector<uint8_t> Bmp(const BmpLayout &layout, const std::vector<std::vector<uint8_t>> &rows) {
    const uint32_t entryBytes = layout.header == 12 ? 3 : 4;
    const uint32_t offset = 14 + layout.header + 4 * static_cast<uint32_t>(layout.masks.size()) +
                            entryBytes * static_cast<uint32_t>(layout.palette.size());
    std::vector<uint8_t> body;
    for (const std::vector<uint8_t> &row : rows) {
        body.insert(body.end(), row.begin(), row.end());
        body.resize((body.size() + 3) / 4 * 4, 0);
    }
    std::vector<uint8_t> file = {'B', 'M'};
    PutLittle(file, offset + static_cast<uint32_t>(body.size()), 4);
    PutLittle(file, 0, 4);
    PutLittle(file, offset, 4);
    PutLittle(file, layout.header, 4);
    const int sizeBytes = layout.header == 12 ? 2 : 4;
    PutLittle(file, static_cast<uint32_t>(layout.width), sizeBytes);
    PutLittle(file, static_cast<uint32_t>(layout.height), sizeBytes);
    PutLittle(file, 1, 2);
    PutLittle(file, layout.bits, 2);
    if (layout.header == 40) {
        PutLittle(file, layout.compression, 4);
        PutLittle(file, static_cast<uint32_t>(body.size()), 4);
        PutLittle(file, 2835, 4);
        PutLittle(file, 2835, 4);
        PutLittle(file, static_cast<uint32_t>(layout.palette.size()), 4);
        PutLittle(file, 0, 4);
    }
    for (const uint32_t mask : layout.masks)
        PutLittle(file, mask, 4);
    for (const uint32_t entry : layout.palette)
        PutLittle(file, entry, static_cast<int>(entryBytes));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A GIF canvas of width x height whose one image is a single pixel of palette entry 1 (red) at its
// top-left corner; the background is entry 0.
inline std::vector<uint8_t> CanvasGif(uint16_t width, uint16_t height) {
    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a'};
    PutLittle(file, width, 2);
    PutLittle(file, height, 2);
    file.insert(file.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0, 0}); // a palette of two: black, red
    file.insert(file.end(), {',', 0, 0, 0, 0, 1, 0, 1, 0, 0});
    // Codes of 3 bits: clear (4), index 1, end (5).
    file.insert(file.end(), {2, 2, 0x4C, 0x01, 0, ';'});
    return file;
}

// A GIF canvas of width x height whose one image, of imageWidth x imageHeight at its top-left
// corner, is all of palette entry 1 (red), each pixel coded as a clear code and the pixel's own.
inline std::vector<uint8_t> FilledCanvasGif(uint16_t width, uint16_t height, uint16_t imageWidth,
                                            uint16_t imageHeight) {
    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a'};
    PutLittle(file, width, 2);
    PutLittle(file, height, 2);
    file.insert(file.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0, 0});
    file.insert(file.end(), {',', 0, 0, 0, 0});
    PutLittle(file, imageWidth, 2);
    PutLittle(file, imageHeight, 2);
    file.insert(file.end(), {0, 2});
    std::vector<uint8_t> coded;
    uint32_t bits = 0, count = 0;
    const auto put = [&](uint32_t code) {
        bits |= code << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8)
            coded.push_back(static_cast<uint8_t>(bits));
    };
    for (uint32_t i = 0; i < uint32_t{imageWidth} * imageHeight; ++i) {
        put(4);
        put(1);
    }
    put(5);
    if (count > 0)
        coded.push_back(static_cast<uint8_t>(bits));
    for (size_t at = 0; at < coded.size(); at += 255) {
        const size_t block = coded.size() - at < 255 ? coded.size() - at : 255;
        file.push_back(static_cast<uint8_t>(block));
        file.insert(file.end(), coded.begin() + static_cast<std::ptrdiff_t>(at),
                    coded.begin() + static_cast<std::ptrdiff_t>(at + block));
    }
    file.insert(file.end(), {0, ';'});
    return file;
}

// A Softimage PIC cut after its header: the signature, a comment, "PICT", a size of 4 x 4, then
// half a channel packet.
inline std::vector<uint8_t> CutPic() {
    std::vector<uint8_t> file = {0x53, 0x80, 0xF6, 0x34};
    file.resize(88, ' ');
    file.insert(file.end(), {'P', 'I', 'C', 'T', 0, 4, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    file.insert(file.end(), {0, 8, 2, 0xF0, 1, 0x80, 0x80, 0x80, 0xFF});
    file.resize(109, 0x81);
    return file;
}

// A Radiance HDR of runs cut in its first scan, where a run of count 0 follows.
inline std::vector<uint8_t> CutRunHdr() {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), {2, 2, 0, 8, 0x88, 0x40, 0});
    return file;
}

// A PSD header of RGB(A) channels of the depth, size and compression given, and its empty sections.
inline std::vector<uint8_t> PsdHeader(uint16_t channels, uint32_t width, uint32_t height, uint16_t depth,
                                      uint16_t mode = 3, uint16_t compression = 0) {
    std::vector<uint8_t> file = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    PutBig(file, channels, 2);
    PutBig(file, height, 4);
    PutBig(file, width, 4);
    PutBig(file, depth, 2);
    PutBig(file, mode, 2);
    file.resize(file.size() + 12, 0);
    PutBig(file, compression, 2);
    return file;
}

// A 16-bit RGBA PSD of one pixel stored raw, cut after the first byte of its alpha sample.
inline std::vector<uint8_t> CutAlphaPsd() {
    std::vector<uint8_t> file = PsdHeader(4, 1, 1, 16);
    file.insert(file.end(), {0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x80});
    return file;
}

// An uncompressed 8-bit RGB PSD claiming 16384 x 16384 pixels over 16 KB of them.
inline std::vector<uint8_t> VastCutPsd() {
    std::vector<uint8_t> file = PsdHeader(3, 16384, 16384, 8);
    file.resize(file.size() + 16384, 0x40);
    return file;
}

// A PNG header of 16384 x 16384 16-bit RGBA pixels, then the start of its image data: its samples
// alone take 2 GB.
inline std::vector<uint8_t> VastPng16() {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    PutBig(file, 16384, 4);
    PutBig(file, 16384, 4);
    file.insert(file.end(), {16, 6, 0, 0, 0, 0, 0, 0, 0}); // the check is not read for the size
    file.insert(file.end(), {0, 0, 0, 66, 'I', 'D', 'A', 'T', 0x78, 0x01});
    file.resize(file.size() + 64 + 4, 0);
    return file;
}

// A JPEG whose frame is arithmetic-coded (SOF9): a start marker, the frame, a scan and the end.
inline std::vector<uint8_t> ArithmeticJpeg() {
    std::vector<uint8_t> file = {0xFF, 0xD8};
    const std::vector<uint8_t> frame = Segment(0xC9, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    file.insert(file.end(), frame.begin(), frame.end());
    const std::vector<uint8_t> scan = Segment(0xDA, {1, 1, 0, 0, 63, 0});
    file.insert(file.end(), scan.begin(), scan.end());
    file.insert(file.end(), {0x12, 0x34, 0xFF, 0xD9});
    return file;
}

// A JPEG of 8 x 8 pixels whose frame claims 16384 x 16384, after a comment of 16 KB.
inline std::vector<uint8_t> VastJpeg() {
    std::vector<uint8_t> file = jpeg_fixture::SmallJpeg();
    for (size_t at = 2; at + 9 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == 0xC0) {
            file[at + 5] = file[at + 7] = 0x40; // height and width, big-endian
            file[at + 6] = file[at + 8] = 0x00;
            break;
        }
    const std::vector<uint8_t> comment = Segment(0xFE, std::vector<uint8_t>(16400, 'x'));
    file.insert(file.begin() + 2, comment.begin(), comment.end());
    return file;
}

// A BMP of 8-bit indices coded in runs (RLE8): two pixels of index 1, then the end of the bitmap.
inline std::vector<uint8_t> RleBmp() {
    BmpLayout layout;
    layout.width = 2;
    layout.bits = 8;
    layout.compression = 1;
    layout.palette = {0x000000, 0xFF0000};
    return Bmp(layout, {{2, 1, 0, 1}});
}

} // namespace odd_image_fixture
