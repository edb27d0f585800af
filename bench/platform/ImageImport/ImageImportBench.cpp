// A 2048 x 2048 photograph-like image, as PNG (colour, and colour with alpha), as JPEG and as BMP, made
// once per process: the importer's decode and drawing into 32-bit pixels against stb's own decode
// of the same bytes into RGBA, in the same iterations.
#include <benchmark/benchmark.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/Report.h"
#include "platform/ImageImport/ImageImporter.h"

namespace {

constexpr int kSide = 2048;

void Append(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

// Smooth gradients with a little noise, as a photograph has: neither flat nor random.
std::vector<uint8_t> Samples(int channels) {
    std::vector<uint8_t> samples(static_cast<size_t>(kSide) * kSide * channels);
    uint32_t noise = 12345;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t *p = &samples[(static_cast<size_t>(y) * kSide + x) * channels];
            const int wobble = static_cast<int>(noise >> 29);
            p[0] = static_cast<uint8_t>((x / 8 + wobble) & 255);
            p[1] = static_cast<uint8_t>((y / 8 + wobble) & 255);
            p[2] = static_cast<uint8_t>(((x + y) / 16) & 255);
            if (channels == 4)
                p[3] = static_cast<uint8_t>(255 - ((x ^ y) & 63));
        }
    return samples;
}

enum Kind { kPngRGB, kPngRGBA, kJpeg, kBmp };

const std::vector<uint8_t> &File(Kind kind) {
    static const std::vector<uint8_t> files[4] = {
        [] {
            std::vector<uint8_t> out;
            stbi_write_png_to_func(Append, &out, kSide, kSide, 3, Samples(3).data(), kSide * 3);
            return out;
        }(),
        [] {
            std::vector<uint8_t> out;
            stbi_write_png_to_func(Append, &out, kSide, kSide, 4, Samples(4).data(), kSide * 4);
            return out;
        }(),
        [] {
            std::vector<uint8_t> out;
            stbi_write_jpg_to_func(Append, &out, kSide, kSide, 3, Samples(3).data(), 90);
            return out;
        }(),
        [] {
            std::vector<uint8_t> out;
            stbi_write_bmp_to_func(Append, &out, kSide, kSide, 3, Samples(3).data());
            return out;
        }(),
    };
    return files[kind];
}

// Milliseconds per image: the importer drawing it into a bitmap, then stb decoding it to RGBA.
void ImportImage(benchmark::State &state) {
    // Every decode's buffers mapped afresh, as an image's first load finds them: the allocator
    // otherwise raises its mapping threshold after a free, and the second decode of an iteration
    // reuses the first's pages.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const std::vector<uint8_t> &file = File(static_cast<Kind>(state.range(0)));
    std::vector<uint32_t> bitmap(static_cast<size_t>(kSide) * kSide);
    using Clock = bench::ThreadClock;
    double engine = 0.0, plain = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        int w = 0, h = 0, channels = 0;
        stbi_uc *rgba = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 4);
        benchmark::DoNotOptimize(rgba);
        stbi_image_free(rgba);
        const Clock::time_point t1 = Clock::now();
        if (!ImageImport::DrawImage(file.data(), file.size(), ImageImport::PixelFormat::kARGB32,
                                    reinterpret_cast<uint8_t *>(bitmap.data()), kSide * 4, kSide, kSide)) {
            state.SkipWithError("the importer refused the image");
            break;
        }
        const Clock::time_point t2 = Clock::now();
        plain += std::chrono::duration<double>(t1 - t0).count();
        engine += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations()) / 1e3;
    bench::Report(state, "ms per 2048 x 2048 image", engine / n, {{"stb's own decode to RGBA", plain / n}});
}
BENCHMARK(ImportImage)
    ->ArgName("png_rgb_png_rgba_jpeg_bmp")
    ->Arg(kPngRGB)
    ->Arg(kPngRGBA)
    ->Arg(kJpeg)
    ->Arg(kBmp)
    ->Unit(benchmark::kMillisecond);

} // namespace
