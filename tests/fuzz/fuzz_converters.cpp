// Fuzz target: the content converters, picked by the first byte: a font (TrueType, OpenType or a
// bitmap font) rasterised at a size the second byte gives into a font and its page, a wave file
// converted as a sound and as a voice line, an image imported as a texture, and an Ogg Vorbis
// stream kept as a sound. Each goes through the steps ConvertContent runs, into the scratch folder.
#include <cstdint>
#include <string>

#include "platform/ImageImport/ImageImporter.h"
#include "tests/fuzz/FuzzWorld.h"
#include "tools/content/ContentImport.h"
#include "tools/sound/SoundImport.h"

namespace {

// The pixels an image may have for the import to run in milliseconds; a larger one is converted
// only when a side is beyond what the converter takes, which it must refuse at once.
constexpr int64_t kLargestFuzzedPixels = 1 << 20;
constexpr int32_t kLargestFuzzedSide = 8192;

bool WorthImporting(const fuzz::Choice &choice) {
    int32_t width = 0, height = 0;
    if (!ImageImport::ReadImageSize(choice.mpData, choice.mSize, width, height))
        return true;
    return int64_t{width} * height <= kLargestFuzzedPixels || width > kLargestFuzzedSide ||
           height > kLargestFuzzedSide;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &folder = fuzz::Start();
    // The device the texture and font pages are made on, as ConvertContent makes it.
    static const ContentImport::ContentDevice device(512);
    const fuzz::Choice choice = fuzz::Choose(data, size, 5);
    switch (choice.mReader) {
    case 0: {
        if (choice.mSize < 1)
            break;
        // Sizes up to 63 points (0 is refused): larger pages take long to draw and add nothing.
        const int32_t points = choice.mpData[0] % 64;
        const String font = fuzz::WriteInput("input.font", choice.mpData + 1, choice.mSize - 1);
        ContentImport::WriteFont(folder, font.c_str(), "input", points);
        break;
    }
    case 1:
    case 2: {
        const String wave = fuzz::WriteInput("input.wav", choice.mpData, choice.mSize);
        if (choice.mReader == 1)
            SoundImport::ConvertSound(wave.c_str(), folder + "/output.aud");
        else
            SoundImport::ConvertVoice(wave.c_str(), folder + "/output.vox");
        break;
    }
    case 3:
        if (WorthImporting(choice)) {
            const String image = fuzz::WriteInput("input.image", choice.mpData, choice.mSize);
            ContentImport::ImportTexture(image.c_str(), folder + "/output.d3dtx");
        }
        break;
    case 4: {
        const String ogg = fuzz::WriteInput("input.ogg", choice.mpData, choice.mSize);
        SoundImport::ConvertSound(ogg.c_str(), folder + "/output.aud");
        break;
    }
    default:
        break;
    }
    return 0;
}
