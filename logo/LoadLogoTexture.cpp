#include "logo/LoadLogoTexture.h"

#include "logo/Core/LocalizedFile.h"
#include "logo/Core/LogChannel.h"
#include "logo/Core/ReadBeneath.h"
#include "logo/Rendering/Texture.h"
#include "platform/ImageImport/ImageImporter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const LogChannel gLoadLogoTextureLog("LoadLogoTexture");

// An uncompressed Targa image (colour-mapped, true-colour or grey) holds every pixel its header
// promises; a shorter file was cut, and the decoder would fill the rest with nothing in silence.
bool TargaIsCutShort(const char *path) {
    FILE *file = OpenBeneathItsFolder(path, "rb");
    if (!file)
        return false;
    uint8_t header[18] = {};
    const size_t got = std::fread(header, 1, sizeof(header), file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    if (got != sizeof(header) || size < 0)
        return false;
    const uint8_t idLength = header[0], mapType = header[1], imageType = header[2];
    if (mapType > 1 || imageType < 1 || imageType > 3)
        return false;
    const uint32_t mapLength = header[5] | header[6] << 8;
    const uint32_t mapBits = header[7];
    const uint32_t width = header[12] | header[13] << 8;
    const uint32_t height = header[14] | header[15] << 8;
    const uint32_t bits = header[16];
    const uint64_t needed = 18u + idLength + (mapType ? uint64_t(mapLength) * ((mapBits + 7) / 8) : 0) +
                            uint64_t(width) * height * ((bits + 7) / 8);
    return static_cast<uint64_t>(size) < needed;
}

// What the image at the path is, when the logo could not make a texture of it: a kind or form the
// import does not read, too large, or damaged; nothing for what is no image at all.
void NameRefusedImage(const std::string &path) {
    FILE *file = OpenBeneathItsFolder(path.c_str(), "rb");
    if (!file)
        return;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    const ImageImport::ImageVerdict verdict = ImageImport::ExamineImage(bytes.data(), bytes.size());
    if (verdict.fault == ImageImport::ImageFault::kNotAnImage)
        return;
    if (verdict.fault == ImageImport::ImageFault::kNone &&
        (verdict.info.width > Tovik::Texture::kMaxImageSide || verdict.info.height > Tovik::Texture::kMaxImageSide))
        gLoadLogoTextureLog.Error("the texture \"%s\" is %d x %d pixels: the logo's textures are up to %d pixels a side",
                                  path.c_str(), verdict.info.width, verdict.info.height, Tovik::Texture::kMaxImageSide);
    else
        gLoadLogoTextureLog.Error("the texture \"%s\" is %s", path.c_str(), ImageImport::RefusalText(verdict).c_str());
}

// Whether a file (not a folder) lies at the path.
bool IsFile(const std::string &path) {
    struct stat record;
    return stat(path.c_str(), &record) == 0 && S_ISREG(record.st_mode);
}

} // namespace

Tovik::Texture *LoadLogoTexture(LogoRenderDevice *, const char *name) {
    // Looked for where it is opened: in the resource folder, by its name or with ".tga" added.
    std::string path = LocalizedPath(name);
    if (!IsFile(path)) {
        path = LocalizedPath((std::string(name) + ".tga").c_str());
        if (!IsFile(path))
            return nullptr;
    }
    if (FILE *file = OpenBeneathItsFolder(path.c_str(), "rb")) {
        std::fclose(file);
    } else if (errno == EXDEV) {
        gLoadLogoTextureLog.Error("the texture \"%s\" is a link that leads out of its folder: it is not read", path.c_str());
        return nullptr;
    }
    if (TargaIsCutShort(path.c_str())) {
        gLoadLogoTextureLog.Error("the texture \"%s\" is cut short: it holds fewer pixels than its header says", path.c_str());
        return nullptr;
    }
    Tovik::Texture *texture = (new Tovik::Texture)->LoadFromFile(path.c_str());
    if (!texture) {
        gLoadLogoTextureLog.Error("the texture \"%s\" cannot be read: it is empty or not an image", path.c_str());
        NameRefusedImage(path);
    }
    return texture;
}
