#pragma once
// Binary PNM files (grey "P5", colour "P6") written by the tests, with samples of a pattern every
// value of which the header's largest value allows, and the 8-bit value each sample stands for.
#include <cstdint>
#include <string>
#include <vector>

namespace pnm_fixture {

inline uint32_t Sample(int x, int y, int channel, uint32_t maxValue) {
    return (static_cast<uint32_t>(x) * 7919u + static_cast<uint32_t>(y) * 104729u + static_cast<uint32_t>(channel) * 611953u) %
           (maxValue + 1);
}

// The sample scaled from 0..maxValue to 0..255, rounded.
inline uint8_t Expected(int x, int y, int channel, uint32_t maxValue) {
    return static_cast<uint8_t>((Sample(x, y, channel, maxValue) * 255u + maxValue / 2) / maxValue);
}

inline std::vector<uint8_t> File(int channels, int width, int height, uint32_t maxValue) {
    const std::string header = std::string(channels == 1 ? "P5" : "P6") + "\n# made by a test\n" + std::to_string(width) +
                               " " + std::to_string(height) + "\n" + std::to_string(maxValue) + "\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    const bool wide = maxValue > 255;
    file.reserve(file.size() + static_cast<size_t>(width) * height * channels * (wide ? 2 : 1));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint32_t value = Sample(x, y, c, maxValue);
                if (wide)
                    file.push_back(static_cast<uint8_t>(value >> 8));
                file.push_back(static_cast<uint8_t>(value));
            }
    return file;
}

} // namespace pnm_fixture
