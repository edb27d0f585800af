#include "logo/LoadLogoTexture.h"

#include "logo/Core/LocalizedFile.h"
#include "logo/Rendering/Texture.h"

#include <string>

Tovik::Texture *LoadLogoTexture(LogoRenderDevice *, const char *name) {
    std::string path = LocalizedPath(name);
    if (!PathExists(name)) {
        path = LocalizedPath((std::string(name) + ".tga").c_str());
        if (!PathExists(path.c_str()))
            return nullptr;
    }
    return (new Tovik::Texture)->LoadFromFile(path.c_str());
}
