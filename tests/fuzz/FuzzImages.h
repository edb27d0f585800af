#pragma once
// The image importer checked against a plain decode of the same image: stb's decoder asked for
// 8-bit RGBA, converting by itself, given the bytes the importer gives it. Where both read the
// image, every pixel agrees (within one step for 16-bit samples, which the two round differently).
// PNM, which the importer reads by its own code, is compared where the decoder reads it right
// (8-bit samples up to 255).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ImageImport/DecoderInput.h"
#include "platform/ImageImport/ImageImporter.h"
#include "platform/ImageImport/PnmImage.h"
#include "tests/fuzz/FuzzBudget.h"

// The fuzz target's own copy of the decoder, compiled from its header as the importer's is.
#ifndef ENGINE_STB_IMAGE_FROM_HEADER
#define ENGINE_STB_IMAGE_FROM_HEADER
#endif
#include "platform/ImageImport/StbImage.h"

namespace fuzz {

// Whether the image, by the size its header states and by what the import reads, fits the budget.
inline bool ImageWithinBudget(const uint8_t *data, size_t size) {
    const ImageImport::ImageVerdict verdict = ImageImport::ExamineImage(data, size);
    const auto fits = [](int64_t width, int64_t height) {
        return width <= 0 || height <= 0 || height <= kImagePixelBudget / width;
    };
    return fits(verdict.statedWidth, verdict.statedHeight) && fits(verdict.info.width, verdict.info.height);
}

inline void CheckImageAgainstPlainDecode(const uint8_t *data, size_t size) {
    ImageImport::ImageInfo info;
    if (!ImageImport::ReadImageInfo(data, size, info) || static_cast<int64_t>(info.width) * info.height > kImagePixelBudget)
        return;
    std::vector<uint32_t> drawn(static_cast<size_t>(info.width) * static_cast<size_t>(info.height));
    const bool decodes = ImageImport::ImageDecodes(data, size);
    const bool draws = ImageImport::DrawImage(data, size, ImageImport::PixelFormat::kARGB32,
                                              reinterpret_cast<uint8_t *>(drawn.data()),
                                              static_cast<uint32_t>(info.width) * 4, static_cast<uint32_t>(info.width),
                                              static_cast<uint32_t>(info.height));
    if (decodes != draws) {
        std::fprintf(stderr, "the importer's whole decode (%d) and its drawing (%d) disagree\n", decodes, draws);
        std::abort();
    }
    if (!draws)
        return;
    ImageImport::PnmImage pnm;
    if (pnm.ReadHeader(data, size) && pnm.MaxValue() != 255)
        return;
    const ImageImport::DecoderInput input(data, size);
    int w = 0, h = 0, channels = 0;
    stbi_uc *plain = stbi_load_from_memory(input.Data(), static_cast<int>(input.Size()), &w, &h, &channels, 4);
    if (!plain)
        return; // a form only the importer reads at its own depth
    if (w != info.width || h != info.height) {
        std::fprintf(stderr, "the plain decode is %d x %d, the importer's %d x %d\n", w, h, info.width, info.height);
        std::abort();
    }
    const int tolerance = info.bits == 16 ? 1 : 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const uint32_t word = drawn[i];
        const int ours[4] = {int(word >> 16 & 0xFF), int(word >> 8 & 0xFF), int(word & 0xFF), int(word >> 24)};
        for (int c = 0; c < 4; ++c)
            if (std::abs(ours[c] - int(plain[4 * i + static_cast<size_t>(c)])) > tolerance) {
                std::fprintf(stderr, "pixel %zu channel %d: the importer drew %d, the plain decode %d (%d channels, %d bits)\n",
                             i, c, ours[c], plain[4 * i + static_cast<size_t>(c)], info.channels, info.bits);
                std::abort();
            }
    }
    stbi_image_free(plain);
}

} // namespace fuzz
