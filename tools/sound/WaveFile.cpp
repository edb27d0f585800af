#include "tools/sound/WaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/content/ContentMessage.h"

namespace WaveFile {

namespace {

constexpr uint16_t kFormatPcm = 0x0001;
constexpr uint16_t kFormatFloat = 0x0003;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// An extensible header names its sample format by a GUID whose first two bytes are the plain
// header's format tag and whose other bytes are these.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t kLowestRate = 1000;
constexpr uint32_t kHighestRate = 768000;
constexpr const char *kWhatIsRead = "wave files of 8-, 16-, 24- or 32-bit integer or 32-bit float PCM are";

uint32_t Read32(const std::vector<uint8_t> &bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t Read16(const std::vector<uint8_t> &bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// The sample formats of the compressed kinds an author is likely to meet.
const char *NameOfWaveFormat(uint16_t tag) {
    switch (tag) {
    case 0x0002:
        return "Microsoft ADPCM";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    case 0x0050:
        return "MPEG audio";
    case 0x0055:
        return "MP3";
    default:
        return nullptr;
    }
}

// The layout of the samples, from the format chunk.
struct SampleFormat {
    uint16_t tag = 0; // kFormatPcm or kFormatFloat once accepted
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t bytes = 0; // per sample of one channel
};

// Reads and checks the format chunk of size bytes at body; false, having said why, when its samples
// are not of a kind that is read.
bool ReadSampleFormat(const std::string &path, const std::vector<uint8_t> &bytes, size_t body, size_t size,
                      SampleFormat &format) {
    using ContentMessage::Refuse;
    if (size < 16)
        return Refuse(path, "is damaged: its format chunk has %zu bytes, fewer than 16", size);
    uint16_t tag = Read16(bytes, body);
    const int32_t channels = Read16(bytes, body + 2);
    const uint32_t rate = Read32(bytes, body + 4);
    const uint16_t blockAlign = Read16(bytes, body + 12);
    const uint16_t bits = Read16(bytes, body + 14);
    if (tag == kFormatExtensible) {
        // cbSize (2 bytes), valid bits (2), channel mask (4), sub-format GUID (16).
        if (size < 40)
            return Refuse(path, "is damaged: its extensible format chunk has %zu bytes, fewer than 40", size);
        if (!std::equal(std::begin(kSubFormatTail), std::end(kSubFormatTail),
                        bytes.begin() + static_cast<std::ptrdiff_t>(body + 26)))
            return Refuse(path, "has a sample format of its own (an unknown extensible sub-format); %s read",
                          kWhatIsRead);
        tag = Read16(bytes, body + 24);
        if (Read16(bytes, body + 18) > bits)
            return Refuse(path, "is damaged: %u valid bits in samples of %u bits", Read16(bytes, body + 18),
                          bits);
    }
    if (tag != kFormatPcm && tag != kFormatFloat) {
        const char *name = NameOfWaveFormat(tag);
        if (!name)
            return Refuse(path, "holds samples of format 0x%04X, which is not supported; %s read", tag,
                          kWhatIsRead);
        if (bits)
            return Refuse(path, "%u-bit %s is not supported; %s read", bits, name, kWhatIsRead);
        return Refuse(path, "%s is not supported; %s read", name, kWhatIsRead);
    }
    if (tag == kFormatFloat && bits != 32)
        return Refuse(path, "%u-bit float PCM is not supported; %s read", bits, kWhatIsRead);
    if (bits == 0 || bits > 32)
        return Refuse(path, "%u-bit integer PCM is not supported; %s read", bits, kWhatIsRead);
    if (channels == 0)
        return Refuse(path, "is damaged: its format has no channels");
    if (rate == 0)
        return Refuse(path, "is damaged: its sample rate is 0");
    // Outside these rates no sound is kept; a damaged rate of a few hertz would make the voice
    // line's resampling to 8 kHz grow the sound thousands of times over.
    if (rate < kLowestRate || rate > kHighestRate)
        return Refuse(path, "has a sample rate of %u Hz; sounds of %u to %u Hz are read", rate, kLowestRate,
                      kHighestRate);
    // Samples of fewer bits than their container lie in its high bits, so the container is read.
    const int32_t sampleBytes = (bits + 7) / 8;
    if (blockAlign != channels * sampleBytes)
        return Refuse(path, "is damaged: a frame of %d channels of %u-bit samples takes %d bytes, not %u",
                      channels, bits, channels * sampleBytes, blockAlign);
    format = {tag, channels, static_cast<int32_t>(rate), sampleBytes};
    return true;
}

// One sample in 16-bit units (floats at full scale 1.0); the fraction below them is dropped later, so
// deeper samples keep their top 16 bits.
double SampleValue(const uint8_t *at, const SampleFormat &format) {
    switch (format.bytes) {
    case 1: // 8-bit samples are unsigned
        return (at[0] - 128) * 256.0;
    case 2:
        return static_cast<int16_t>(uint16_t(at[0] | at[1] << 8));
    case 3: {
        const int32_t value = int32_t(uint32_t(at[0]) << 8 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 24);
        return value / 65536.0;
    }
    default: {
        const uint32_t word =
            uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        if (format.tag == kFormatFloat) {
            float value;
            std::memcpy(&value, &word, sizeof value);
            return std::isfinite(value) ? value * 32768.0 : 0.0;
        }
        return static_cast<int32_t>(word) / 65536.0;
    }
    }
}

} // namespace

bool ReadMono(const std::string &path, std::vector<int16_t> &samples, int32_t &rate) {
    using ContentMessage::Refuse;
    if (!ContentMessage::CheckReadable(path))
        return false;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.empty())
        return Refuse(path, "is empty");
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
        return Refuse(path, "is not a wave file (it does not begin with a RIFF WAVE header)");
    SampleFormat format;
    rate = 0;
    // Chunk sizes are bounded by the bytes that remain: a synthesiser writing to a pipe leaves
    // the data chunk's size at its largest value.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const size_t size = std::min<size_t>(Read32(bytes, at + 4), bytes.size() - at - 8);
        const size_t body = at + 8;
        if (id == "fmt ") {
            if (!ReadSampleFormat(path, bytes, body, size, format))
                return false;
        } else if (id == "data") {
            if (format.channels == 0)
                return Refuse(path, "is damaged: its samples come before their format chunk");
            const size_t frameBytes =
                static_cast<size_t>(format.channels) * static_cast<size_t>(format.bytes);
            const size_t frames = size / frameBytes;
            samples.assign(frames, 0);
            for (size_t i = 0; i < frames; ++i) {
                double sum = 0.0;
                for (int32_t c = 0; c < format.channels; ++c)
                    sum += SampleValue(&bytes[body + i * frameBytes + static_cast<size_t>(c * format.bytes)],
                                       format);
                samples[i] =
                    static_cast<int16_t>(std::clamp(std::floor(sum / format.channels), -32768.0, 32767.0));
            }
            rate = format.rate;
            return true;
        }
        at = body + size + (size & 1);
    }
    return Refuse(path, "has no samples (no data chunk)");
}

std::vector<int16_t> Resample(const std::vector<int16_t> &samples, int32_t fromRate, int32_t toRate) {
    if (fromRate <= 0 || toRate <= 0 || samples.empty())
        return {};
    const double step = double(fromRate) / toRate;
    const auto count = static_cast<size_t>(double(samples.size()) / step);
    const double half = std::max(0.5, step / 2.0);
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        const double centre = double(i) * step;
        const auto first = static_cast<ptrdiff_t>(std::ceil(centre - half));
        const auto last = static_cast<ptrdiff_t>(std::floor(centre + half));
        double sum = 0.0;
        int32_t n = 0;
        for (ptrdiff_t j = std::max<ptrdiff_t>(first, 0); j <= last && j < ptrdiff_t(samples.size()); ++j, ++n)
            sum += samples[static_cast<size_t>(j)];
        out[i] = static_cast<int16_t>(n ? std::lround(sum / n) : 0);
    }
    return out;
}

void FadeEdges(std::vector<int16_t> &samples, int32_t rate, double seconds) {
    const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    if (first == samples.end() || rate <= 0 || seconds <= 0.0)
        return;
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) { return s != 0; }).base();
    const auto sounding = static_cast<size_t>(last - first);
    const size_t ramp = std::min(static_cast<size_t>(seconds * rate), sounding / 2);
    constexpr double kPi = 3.14159265358979323846;
    for (size_t i = 0; i < ramp; ++i) {
        // The gain of the i-th sample from either edge, rising from 0 towards 1.
        const double gain = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(ramp));
        first[static_cast<ptrdiff_t>(i)] =
            static_cast<int16_t>(std::lround(first[static_cast<ptrdiff_t>(i)] * gain));
        last[-1 - static_cast<ptrdiff_t>(i)] =
            static_cast<int16_t>(std::lround(last[-1 - static_cast<ptrdiff_t>(i)] * gain));
    }
}

} // namespace WaveFile
