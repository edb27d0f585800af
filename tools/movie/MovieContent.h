#pragma once
// Movies of the project's own making: rendered pictures (a colour ramp with a bar that sweeps
// across, so that every picture differs) and a generated tone as sound, encoded bit-exactly, so
// the same arguments always give the same file.
#include <cstdint>
#include <string>
#include <vector>

namespace MovieContent {

struct Settings {
    int32_t width = 160;
    int32_t height = 120;
    int32_t framesPerSecond = 12;
    int32_t frames = 24;
    // 0: no sound.
    int32_t sampleRate = 22050;
    float toneHz = 440.0f;
};

// The picture of a frame: width x height x 3 bytes (RGB, top row first).
void RenderPicture(const Settings &settings, int32_t frame, std::vector<uint8_t> &rgb);

// Writes the movie; false (and no file) when it cannot be written.
bool WriteMovie(const std::string &path, const Settings &settings);

} // namespace MovieContent
