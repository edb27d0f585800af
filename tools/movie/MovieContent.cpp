/*
 * Draws a movie picture by picture and hands each picture, then the sound for its time, to a
 * QuickTime writer. RenderPicture depends only on the settings and the frame number, while
 * WriteMovie carries its count of sound samples from one picture to the next. The writer is opened
 * first and finished last, and the first failing step returns false.
 */
#include "tools/movie/MovieContent.h"

#include "platform/QuickTime/MovieWriter.h"

#include <algorithm>
#include <cmath>

namespace MovieContent {

void RenderPicture(const Settings &settings, int32_t frame, std::vector<uint8_t> &rgb) {
    const int32_t width = settings.width, height = settings.height;
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // The bar moves across the picture once over the movie.
    const int32_t barWidth = width / 8 > 0 ? width / 8 : 1;
    const int32_t frames = settings.frames > 1 ? settings.frames - 1 : 1;
    // With the defaults the bar is 20 wide and goes from 0 at frame 0 to 140 at frame 23, where it
    // touches the right edge.
    const int32_t barLeft = (width - barWidth) * frame / frames;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *pixel = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
            const bool bar = x >= barLeft && x < barLeft + barWidth;
            pixel[0] = bar ? 250 : static_cast<uint8_t>(40 + 160 * x / width);
            pixel[1] = bar ? 220 : static_cast<uint8_t>(40 + 160 * y / height);
            pixel[2] = bar ? 60 : 120;
        }
}

bool WriteMovie(const std::string &path, const Settings &settings) {
    QuickTime::MovieWriter writer;
    if (!writer.Open(path, settings.width, settings.height, settings.framesPerSecond, settings.sampleRate))
        return false;
    std::vector<uint8_t> rgb;
    std::vector<int16_t> samples;
    int64_t written = 0;
    const double pi = 3.14159265358979323846;
    // The tone fades in and out over 20 ms: started or stopped at full volume it clicks.
    const int64_t total = static_cast<int64_t>(settings.sampleRate) * settings.frames / settings.framesPerSecond;
    const int64_t fade = settings.sampleRate / 50 > 0 ? settings.sampleRate / 50 : 1;
    const auto envelope = [&](int64_t n) {
        // The distance to the tone's nearer end drives a half cosine: 0 at the first and last
        // sample, 1 from 441 samples inward at 22050 Hz.
        const int64_t edge = std::min(n, total - 1 - n);
        return edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(pi * static_cast<double>(edge < 0 ? 0 : edge) / fade);
    };
    for (int32_t frame = 0; frame < settings.frames; ++frame) {
        RenderPicture(settings, frame, rgb);
        if (!writer.AddPicture(rgb.data()))
            return false;
        if (settings.sampleRate > 0) {
            // The sound that belongs to this picture's time, a tone at half volume.
            const int64_t end = static_cast<int64_t>(settings.sampleRate) * (frame + 1) / settings.framesPerSecond;
            // Counting the end from the movie's start keeps rounding from adding up: 22050 Hz at
            // 12 pictures a second gives 1837 samples, then 1838. As written is not reset, the
            // sine continues unbroken between pictures.
            samples.clear();
            for (; written < end; ++written)
                samples.push_back(static_cast<int16_t>(
                    std::lround(16000.0 * envelope(written) *
                                std::sin(2.0 * pi * settings.toneHz * static_cast<double>(written) /
                                         settings.sampleRate))));
            if (!writer.AddSound(samples.data(), static_cast<int32_t>(samples.size())))
                return false;
        }
    }
    return writer.Finish();
}

} // namespace MovieContent
