// Fuzz target: the logo player library's readers, picked by the first byte: the logo's model (AC3D
// text) imported into the group of named meshes the animation draws, or a logo texture (TGA and
// the other images it decodes) loaded by name from the resource folder. As in the library's entry,
// nothing a reader raises goes further than the load. A texture is made exactly when the image
// importer decodes the image (of sides the library takes), and the importer draws what a plain
// decode gives.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "logo/Core/LocalizedFile.h"
#include "logo/ImportModelAC.h"
#include "logo/LoadLogoTexture.h"
#include "logo/Rendering/NamedMeshesGroup.h"
#include "logo/Rendering/Texture.h"
#include "tests/fuzz/FuzzImages.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The scratch folder is the resource folder the library finds its files in.
    static const bool localized = [] {
        SetLocalizationForTesting((fuzz::ScratchFolder() + "/").c_str(), "", "");
        return true;
    }();
    (void)localized;
    if (size < 1)
        return 0;
    try {
        if (data[0] % 2 == 0) {
            fuzz::WriteScratchFile("model.ac", data + 1, size - 1);
            NamedMeshesGroup group;
            Tovik::ImportModelAC importer(&group);
            importer.Import("model");
            group.GetMesh("letter1", 0);
        } else {
            fuzz::WriteScratchFile("logo.tga", data + 1, size - 1);
            std::unique_ptr<Tovik::Texture> texture(LoadLogoTexture(nullptr, "logo"));
            ImageImport::ImageInfo info;
            const bool decodes = ImageImport::ReadImageInfo(data + 1, size - 1, info) &&
                                 info.width <= Tovik::Texture::kMaxImageSide &&
                                 info.height <= Tovik::Texture::kMaxImageSide && ImageImport::ImageDecodes(data + 1, size - 1);
            // A TGA the loader finds cut short it refuses before decoding.
            if (texture ? !decodes : decodes && !ImageImport::IsTga(data + 1, size - 1)) {
                std::fprintf(stderr, "the logo %s a texture where the importer %s the image\n", texture ? "made" : "made no",
                             decodes ? "decodes" : "refuses");
                std::abort();
            }
            fuzz::CheckImageAgainstPlainDecode(data + 1, size - 1);
        }
    } catch (const std::exception &) {
    } catch (...) {
    }
    return 0;
}
