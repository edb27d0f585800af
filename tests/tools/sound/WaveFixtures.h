#pragma once
// Wave files made byte by byte for the tests: a RIFF WAVE header, a format chunk (plain, or the
// extensible form that names its sample format by a GUID), and the samples as given.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavefix {

constexpr uint16_t kPcm = 0x0001;
constexpr uint16_t kFloat = 0x0003;

struct WaveLayout {
    uint16_t tag = kPcm; // the sample format; the sub-format's under the extensible header
    uint16_t bits = 16;  // per sample, as the header states it
    uint16_t channels = 1;
    uint32_t rate = 22050;
    bool extensible = false;
    uint16_t validBits = 0; // extensible only; 0 for all of bits
};

// Appends the value's low `bytes` bytes, least significant first.
inline void Put(std::vector<uint8_t> &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutFloat(std::vector<uint8_t> &out, float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    Put(out, word, 4);
}

inline void PutChunk(std::vector<uint8_t> &out, const char *id, const std::vector<uint8_t> &body) {
    out.insert(out.end(), id, id + 4);
    Put(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1)
        out.push_back(0);
}

// The format chunk's body for the layout.
inline std::vector<uint8_t> FormatBody(const WaveLayout &layout) {
    std::vector<uint8_t> body;
    const uint16_t blockAlign = static_cast<uint16_t>(layout.channels * ((layout.bits + 7) / 8));
    Put(body, layout.extensible ? 0xFFFE : layout.tag, 2);
    Put(body, layout.channels, 2);
    Put(body, layout.rate, 4);
    Put(body, static_cast<uint64_t>(layout.rate) * blockAlign, 4);
    Put(body, blockAlign, 2);
    Put(body, layout.bits, 2);
    if (layout.extensible) {
        Put(body, 22, 2);
        Put(body, layout.validBits ? layout.validBits : layout.bits, 2);
        Put(body, layout.channels == 1 ? 0x4 : 0x3, 4); // front centre, or front left and right
        Put(body, layout.tag, 2);
        const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        body.insert(body.end(), tail, tail + 14);
    }
    return body;
}

// A whole wave file of the layout around the sample bytes.
inline std::vector<uint8_t> Wave(const WaveLayout &layout, const std::vector<uint8_t> &samples) {
    std::vector<uint8_t> chunks;
    PutChunk(chunks, "fmt ", FormatBody(layout));
    PutChunk(chunks, "data", samples);
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    Put(out, chunks.size() + 4, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

inline std::string AsText(const std::vector<uint8_t> &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace wavefix
