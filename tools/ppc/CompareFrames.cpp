// Compares a frame of the sample game drawn by another program with the reference frame, with the
// picture tests' tolerance (tests/support/ReferenceImage.h): a channel may differ by 3, and at most
// 40 channel values by more. Writes into the output folder "NAME.ppm" (the reference),
// "NAME.actual.ppm" and "NAME.diff.ppm" when they differ, and always "NAME.png": the reference, the
// frame and their difference (each channel's difference times 8) side by side.
//
//   CompareFrames REFERENCE.png ACTUAL.png OUTPUT_FOLDER NAME
// Prints one line: whether the frames match, the largest channel difference and how many channel
// values are off. Exit status 0 when they match, 1 when they differ, 2 on an error.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/ReferenceImage.h"

namespace {

bool ReadPng(const char *path, ReferenceImage &image) {
    int width = 0, height = 0, channels = 0;
    unsigned char *pixels = stbi_load(path, &width, &height, &channels, 3);
    if (!pixels)
        return false;
    image = ReferenceImage(width, height);
    std::copy_n(pixels, image.rgb.size(), image.rgb.begin());
    stbi_image_free(pixels);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: CompareFrames REFERENCE.png ACTUAL.png OUTPUT_FOLDER NAME\n");
        return 2;
    }
    ReferenceImage reference, actual;
    if (!ReadPng(argv[1], reference) || !ReadPng(argv[2], actual)) {
        std::fprintf(stderr, "CompareFrames: cannot read %s\n", reference.rgb.empty() ? argv[1] : argv[2]);
        return 2;
    }
    // The comparison writes its pictures into the working folder; it must never rewrite the reference.
    std::error_code error;
    std::filesystem::create_directories(argv[3], error);
    std::filesystem::current_path(argv[3], error);
    if (error) {
        std::fprintf(stderr, "CompareFrames: cannot enter %s\n", argv[3]);
        return 2;
    }
    unsetenv("ENGINE_UPDATE_REFERENCES");
    const std::string name = argv[4];
    reference.Write(name + ".ppm");
    const ::testing::AssertionResult match = MatchesReferenceImage(actual, ".", name);

    const bool sameSize = actual.width == reference.width && actual.height == reference.height;
    int32_t largest = 0, off = 0;
    if (sameSize) {
        ReferenceImage sideBySide(reference.width * 3, reference.height);
        for (int32_t y = 0; y < reference.height; ++y)
            for (int32_t x = 0; x < reference.width; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t r = reference.At(x, y)[c], a = actual.At(x, y)[c], delta = std::abs(r - a);
                    largest = std::max(largest, delta);
                    off += delta > kReferenceImageTolerance;
                    const size_t row = static_cast<size_t>(y) * sideBySide.width;
                    sideBySide.rgb[(row + x) * 3 + c] = static_cast<unsigned char>(r);
                    sideBySide.rgb[(row + reference.width + x) * 3 + c] = static_cast<unsigned char>(a);
                    sideBySide.rgb[(row + 2 * reference.width + x) * 3 + c] =
                        static_cast<unsigned char>(std::min(255, delta * 8));
                }
        stbi_write_png((name + ".png").c_str(), sideBySide.width, sideBySide.height, 3, sideBySide.rgb.data(),
                       sideBySide.width * 3);
    }
    if (!sameSize)
        std::printf("differ: %dx%d against the reference's %dx%d\n", static_cast<int>(actual.width),
                    static_cast<int>(actual.height), static_cast<int>(reference.width),
                    static_cast<int>(reference.height));
    else
        std::printf("%s (%dx%d): largest channel difference %d, %d channel values off by more than %d (%d allowed)\n",
                    match ? "match" : "differ", static_cast<int>(actual.width), static_cast<int>(actual.height),
                    static_cast<int>(largest), static_cast<int>(off), static_cast<int>(kReferenceImageTolerance),
                    static_cast<int>(kReferenceImageAllowedOff));
    return match ? 0 : 1;
}
