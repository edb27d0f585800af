// Fuzz target: the logo player library's readers, picked by the first byte: the logo's model (AC3D
// text) imported into the group of named meshes the animation draws, or a logo texture (TGA and
// the other images it decodes) loaded by name from the resource folder. As in the library's entry,
// nothing a reader raises goes further than the load.
#include <exception>
#include <memory>

#include "logo/Core/LocalizedFile.h"
#include "logo/ImportModelAC.h"
#include "logo/LoadLogoTexture.h"
#include "logo/Rendering/NamedMeshesGroup.h"
#include "logo/Rendering/Texture.h"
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
        }
    } catch (const std::exception &) {
    } catch (...) {
    }
    return 0;
}
