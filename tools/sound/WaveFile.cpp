#include "tools/sound/WaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace WaveFile {

namespace {

uint32_t Read32(const std::vector<uint8_t> &bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t Read16(const std::vector<uint8_t> &bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

bool Fail(const std::string &path, const char *why) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), why);
    return false;
}

} // namespace

bool ReadMono(const std::string &path, std::vector<int16_t> &samples, int32_t &rate) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Fail(path, "cannot be read");
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
        return Fail(path, "is not a wave file");
    int32_t channels = 0, bits = 0;
    rate = 0;
    // Chunk sizes are bounded by the bytes that remain: a synthesiser writing to a pipe leaves
    // the data chunk's size at its largest value.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const size_t size = std::min<size_t>(Read32(bytes, at + 4), bytes.size() - at - 8);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16) {
            if (Read16(bytes, body) != 1)
                return Fail(path, "is not PCM");
            channels = Read16(bytes, body + 2);
            rate = static_cast<int32_t>(Read32(bytes, body + 4));
            bits = Read16(bytes, body + 14);
        } else if (id == "data") {
            if (channels <= 0 || bits != 16 || rate <= 0)
                return Fail(path, "is not 16-bit PCM");
            const size_t frames = size / (2 * static_cast<size_t>(channels));
            samples.assign(frames, 0);
            for (size_t i = 0; i < frames; ++i) {
                int32_t sum = 0;
                for (int32_t c = 0; c < channels; ++c)
                    sum += int16_t(Read16(bytes, body + (i * channels + c) * 2));
                samples[i] = static_cast<int16_t>(sum / channels);
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    return Fail(path, "has no samples");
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
