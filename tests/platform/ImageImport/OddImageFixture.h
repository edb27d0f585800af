#pragma once
// Images that once went wrong, for the importer's tests and the fuzz targets' seeds: a JPEG with
// application and comment segments whose payloads hold 0xFF 0xC4, a PSD of RGBA pixels stored raw,
// an HDR header claiming a vast image over a few kilobytes of pixels, and a PPM whose sample bytes
// overflow 64 bits.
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

} // namespace odd_image_fixture
