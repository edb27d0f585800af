#pragma once
// Pictures drawn under the display, compared with reference images kept beside the tests (binary
// PPM). A channel may differ by a small tolerance, and a few values may differ more (edge pixels
// round differently on another rasteriser). On a mismatch the actual picture and a difference
// image (white where a channel is off) are written to the working folder as "<name>.actual.ppm"
// and "<name>.diff.ppm". With ENGINE_UPDATE_REFERENCES=1 in the environment a missing or
// different reference is rewritten from the actual picture (and the check still fails, so a
// rewrite is never taken for a pass).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

struct ReferenceImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<unsigned char> rgb; // top row first

    ReferenceImage() = default;
    ReferenceImage(int32_t w, int32_t h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}

    const unsigned char *At(int32_t x, int32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }

    // Rows as glReadPixels returns them (bottom row first, tightly packed RGB) turned top row first.
    static ReferenceImage FromBottomUpRows(int32_t w, int32_t h, const std::vector<unsigned char> &rows) {
        ReferenceImage image(w, h);
        const size_t stride = static_cast<size_t>(w) * 3;
        for (int32_t y = 0; y < h; ++y)
            std::copy_n(rows.data() + static_cast<size_t>(h - 1 - y) * stride, stride,
                        image.rgb.data() + static_cast<size_t>(y) * stride);
        return image;
    }

    bool Read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int32_t maximum = 0;
        in >> magic >> width >> height >> maximum;
        in.get();
        if (!in || magic != "P6" || maximum != 255 || width <= 0 || height <= 0 || width > 8192 || height > 8192)
            return false;
        rgb.assign(static_cast<size_t>(width) * height * 3, 0);
        in.read(reinterpret_cast<char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        return static_cast<bool>(in);
    }

    void Write(const std::string &path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
};

// How far a channel value may be off, and how many values may be off by more.
constexpr int32_t kReferenceImageTolerance = 3;
constexpr int32_t kReferenceImageAllowedOff = 40;

// Compares `actual` with "<folder>/<name>.ppm".
inline ::testing::AssertionResult MatchesReferenceImage(const ReferenceImage &actual, const std::string &folder,
                                                        const std::string &name,
                                                        int32_t tolerance = kReferenceImageTolerance,
                                                        int32_t allowedOff = kReferenceImageAllowedOff) {
    const std::string path = folder + "/" + name + ".ppm";
    const bool update = std::getenv("ENGINE_UPDATE_REFERENCES") != nullptr;
    ReferenceImage reference;
    if (!reference.Read(path)) {
        if (update) {
            actual.Write(path);
            return ::testing::AssertionFailure() << "wrote the reference " << path;
        }
        return ::testing::AssertionFailure() << "cannot read the reference " << path;
    }
    if (reference.width != actual.width || reference.height != actual.height) {
        actual.Write(name + ".actual.ppm");
        if (update)
            actual.Write(path);
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " differs from "
                                             << reference.width << "x" << reference.height << " of " << path;
    }
    ReferenceImage diff(actual.width, actual.height);
    int32_t off = 0;
    for (size_t i = 0; i < actual.rgb.size(); ++i) {
        const int32_t delta = std::abs(int32_t(actual.rgb[i]) - int32_t(reference.rgb[i]));
        diff.rgb[i] = static_cast<unsigned char>(delta > tolerance ? 255 : 0);
        off += delta > tolerance;
    }
    if (off <= allowedOff)
        return ::testing::AssertionSuccess();
    actual.Write(name + ".actual.ppm");
    diff.Write(name + ".diff.ppm");
    if (update)
        actual.Write(path);
    return ::testing::AssertionFailure() << off << " channel values differ from " << path << "; wrote " << name
                                         << ".actual.ppm and " << name << ".diff.ppm";
}
