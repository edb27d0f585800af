// Converts an author's own content into the engine's resources:
//
//   ConvertContent texture IMAGE OUTPUT.d3dtx          PNG, JPEG, TGA or BMP, through the engine's import
//   ConvertContent sound SOUND OUTPUT.aud              Ogg Vorbis (kept as it is) or a PCM wave file
//   ConvertContent voice SPEECH.wav OUTPUT.vox         a voice line (Speex, 8 kHz)
//   ConvertContent font FONT_FILE SIZE FOLDER [FACE]   a TrueType or OpenType font at a size, or a
//                                                      bitmap font at a height it holds; SIZE is
//                                                      points ("12") or a height ("13px"): writes
//                                                      "FACE_SIZE.font" and its page "FACE_SIZE
//                                                      (0).d3dtx"
//   ConvertContent mesh WORKING.wmesh OUTPUT.d3dmesh   a working mesh, converted into the engine's mesh
//
// FACE defaults to the font file's name without its extensions (".pcf.gz" too) and spaces. A
// conversion that fails says which file and what is wrong with it. Every output is written beside
// its target under a name of its own and read back through the engine's own reader before it takes
// the target's place: what the game would not load is refused, and leaves the target as it was.
// Exit status 0 on success, 1 when the conversion failed, 2 on a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tools/SampleToolSetup.h"
#include "tools/content/ContentImport.h"
#include "tools/content/ContentMessage.h"
#include "tools/sound/SoundImport.h"

namespace {

int ConvertContentUsage() {
    std::fprintf(stderr, "usage: ConvertContent texture IMAGE OUTPUT.d3dtx\n"
                         "       ConvertContent sound SOUND.ogg|SOUND.wav OUTPUT.aud\n"
                         "       ConvertContent voice SPEECH.wav OUTPUT.vox\n"
                         "       ConvertContent font FONT_FILE POINTS|HEIGHTpx FOLDER [FACE]\n"
                         "       ConvertContent mesh WORKING.wmesh OUTPUT.d3dmesh\n");
    return 2;
}

std::string FaceOfFontFile(const std::string &fontFile) {
    // A compressed font ("6x13.pcf.gz") loses both extensions.
    std::filesystem::path name = std::filesystem::path(fontFile).filename();
    for (const char *compressed : {".gz", ".bz2", ".Z"})
        if (name.extension() == compressed)
            name = name.stem();
    std::string face;
    for (const char c : name.stem().string())
        if (c != ' ')
            face += c;
    return face;
}

bool ConvertOne(const std::string &kind, int argc, char **argv) {
    if (kind == "font") {
        std::error_code error;
        if (!std::filesystem::is_directory(argv[4], error))
            return ContentMessage::Refuse(argv[4],
                                          "is not a folder: the font is written into an existing folder");
    } else if (!ContentMessage::CheckOutputFolder(argv[3])) {
        return false;
    }
    if (kind == "texture") {
        const ContentImport::ContentDevice device(64);
        return ContentImport::ImportTexture(argv[2], argv[3]);
    }
    if (kind == "sound" || kind == "voice") {
        if (!(kind == "sound" ? SoundImport::ConvertSound(argv[2], argv[3])
                              : SoundImport::ConvertVoice(argv[2], argv[3])))
            return false;
        std::printf("wrote %s\n", std::filesystem::path(argv[3]).filename().string().c_str());
        return true;
    }
    if (kind == "font") {
        ContentImport::FontSize size;
        if (!ContentImport::ReadFontSize(argv[2], argv[3], size))
            return false;
        const ContentImport::ContentDevice device(512);
        return ContentImport::WriteFont(argv[4], argv[2], argc == 6 ? argv[5] : FaceOfFontFile(argv[2]), size);
    }
    // Texture handles keep their names only through the resource caches.
    ResourceCaches caches;
    ObjCacheMgr manager;
    caches.RegisterCaches(manager);
    const ContentImport::ContentDevice device(64);
    return ContentImport::ConvertMesh(argv[2], argv[3]);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4)
        return ConvertContentUsage();
    const std::string kind = argv[1];
    const bool font = kind == "font";
    if ((font && argc != 5 && argc != 6) || (!font && argc != 4) ||
        (kind != "texture" && kind != "sound" && kind != "voice" && !font && kind != "mesh"))
        return ConvertContentUsage();
    bool ok = false;
    {
        const SampleToolSetup setup(CONVERT_CONTENT_NAME_TABLE);
        // An input too large for this machine's memory ends its conversion, not the program.
        try {
            ok = ConvertOne(kind, argc, argv);
        } catch (const std::exception &error) {
            ok = ContentMessage::Refuse(argv[2], "cannot be converted: %s", error.what());
        }
        gpConsole = nullptr;
    }
    // Every refusal names its file; a failure that gave none still says what was not made.
    if (!ok && ContentMessage::Refusals() == 0)
        std::fprintf(stderr, "ConvertContent: the %s was not converted\n", kind.c_str());
    return ok ? 0 : 1;
}
