// Writes the sample game's font through the engine's own font code and writer: DejaVu Sans (the
// Debian package fonts-dejavu-core) at 12 points, rasterised with FreeType in place of the GDI calls
// the engine's font builder makes (they draw nothing on this platform). The characters' extents go
// through the builder's packing, their white-on-black coverage through its page building (tools/content), and the
// font is written as "DejaVuSans_12.font" with its page also as "DejaVuSans_12 (0).d3dtx".
// Character codes are Latin-1; control codes have no width.
//
//   MakeSampleFont FOLDER [FONT_FILE]
#include <cstdio>

#include "tools/SampleToolSetup.h"
#include "tools/content/ContentImport.h"

namespace {

constexpr const char *kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kFace = "DejaVuSans";
constexpr int32_t kPointSize = 12;

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: MakeSampleFont FOLDER [FONT_FILE]\n");
        return 2;
    }
    const char *fontFile = argc == 3 ? argv[2] : kDefaultFontFile;
    const SampleToolSetup setup(SAMPLE_FONT_NAME_TABLE);
    const ContentImport::ContentDevice device(512);
    return ContentImport::WriteFont(argv[1], fontFile, kFace, {kPointSize}) ? 0 : 1;
}
