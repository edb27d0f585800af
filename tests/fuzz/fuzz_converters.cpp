// Fuzz target: the content converters, picked by the first byte: a font (TrueType, OpenType or a
// bitmap font) rasterised at a size the second byte gives into a font and its page, a wave file
// converted as a sound and as a voice line, an image imported as a texture, and an Ogg Vorbis
// stream kept as a sound. Each goes through the steps ConvertContent runs, into the scratch folder.
// What a converter writes, the game loads: each output is then loaded through the engine's resource
// caches, as the game loads it; a refusal leaves no output and no temporary file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/dx8/D3DTextureTypes.h"
#include "dialog/AudioData.h"
#include "dialog/VoiceData.h"
#include "platform/ImageImport/ImageImporter.h"
#include "render/D3DTexture.h"
#include "render/Font.h"
#include "tests/fuzz/FuzzBudget.h"
#include "tests/fuzz/FuzzWorld.h"
#include "tools/content/ContentImport.h"
#include "tools/sound/SoundImport.h"

namespace {

// An image past the budget is converted only when a side is beyond what the converter takes, which
// it must refuse at once.
bool WorthImporting(const fuzz::Choice &choice) {
    int32_t width = 0, height = 0;
    if (!ImageImport::ReadImageSize(choice.mpData, choice.mSize, width, height))
        return true;
    return int64_t{width} * height <= fuzz::kImagePixelBudget || width > int64_t{kMaxTextureSide} ||
           height > int64_t{kMaxTextureSide};
}

// The outputs of one input, removed before it converts.
const char *const kOutputs[] = {"output.aud", "output.vox", "output.d3dtx"};

// Loads the resource through its cache as the game does; the process ends when it does not load.
template <class T> void ExpectLoads(const std::string &name) {
    fuzz::World world;
    Handle<T> handle{String(name.c_str())};
    if (!handle.GetObject()) {
        std::fprintf(stderr, "the converter wrote \"%s\", which the engine does not load\n", name.c_str());
        std::abort();
    }
}

// Ends the process when a conversion that failed left its output or a temporary file behind.
void ExpectNothingLeft(const std::string &folder, const std::vector<std::string> &outputs) {
    for (const std::string &name : outputs)
        if (std::filesystem::exists(folder + "/" + name)) {
            std::fprintf(stderr, "a refused conversion left \"%s\"\n", name.c_str());
            std::abort();
        }
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.') {
            std::fprintf(stderr, "a conversion left \"%s\"\n", entry.path().filename().string().c_str());
            std::abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &folder = fuzz::Start();
    // The device the texture and font pages are made on, as ConvertContent makes it.
    static const ContentImport::ContentDevice device(512);
    for (const char *name : kOutputs)
        std::filesystem::remove(folder + "/" + name);
    const fuzz::Choice choice = fuzz::Choose(data, size, 5);
    switch (choice.mReader) {
    case 0: {
        if (choice.mSize < 1)
            break;
        // Sizes up to 63 points (0 is refused): larger pages take long to draw and add nothing.
        const int32_t points = choice.mpData[0] % 64;
        const String font = fuzz::WriteInput("input.font", choice.mpData + 1, choice.mSize - 1);
        std::string name;
        const std::string page = " (0).d3dtx";
        if (ContentImport::WriteFont(folder, font.c_str(), "input", {points}, &name)) {
            ExpectLoads<D3DTexture>(name + page);
            ExpectLoads<Font>(name + ".font");
            std::filesystem::remove(folder + "/" + name + page);
            std::filesystem::remove(folder + "/" + name + ".font");
        } else {
            ExpectNothingLeft(folder, {name + page, name + ".font"});
        }
        break;
    }
    case 1:
    case 2:
    case 4: {
        const bool voice = choice.mReader == 2;
        const String input = fuzz::WriteInput(choice.mReader == 4 ? "input.ogg" : "input.wav", choice.mpData,
                                              choice.mSize);
        const std::string output = voice ? "output.vox" : "output.aud";
        const bool converted = voice ? SoundImport::ConvertVoice(input.c_str(), folder + "/" + output)
                                     : SoundImport::ConvertSound(input.c_str(), folder + "/" + output);
        if (!converted)
            ExpectNothingLeft(folder, {output});
        else if (voice)
            ExpectLoads<VoiceData>(output);
        else
            ExpectLoads<AudioData>(output);
        break;
    }
    case 3:
        if (WorthImporting(choice)) {
            const String image = fuzz::WriteInput("input.image", choice.mpData, choice.mSize);
            if (ContentImport::ImportTexture(image.c_str(), folder + "/output.d3dtx"))
                ExpectLoads<D3DTexture>("output.d3dtx");
            else
                ExpectNothingLeft(folder, {"output.d3dtx"});
        }
        break;
    default:
        break;
    }
    return 0;
}
