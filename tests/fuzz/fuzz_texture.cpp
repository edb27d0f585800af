// Fuzz target: the texture readers, picked by the first byte: a ".d3dtx" texture and a ".font" font
// (whose pages are textures) loaded through their handles and caches, or an image file (DDS, or
// what the image importer reads: TGA, PNG, BMP...) imported as a texture; a loaded texture's
// levels and alpha are looked at as drawing does. A ".font" is also loaded without a device, as a
// headless run does, its pages checked and kept without one.
#include "render/D3DTexture.h"
#include "render/Font.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

// What drawing asks of a loaded texture: its levels and how its alpha is used.
void ReadBack(D3DTexture &texture) {
    int32_t width = 0, height = 0;
    for (int32_t level = 0; level < texture.GetLevelCount(); ++level)
        texture.GetLevelSize(level, width, height);
    texture.AnalyzeAlpha();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::StartDevice();
    const fuzz::Choice choice = fuzz::Choose(data, size, 4);
    fuzz::World world;
    switch (choice.mReader) {
    case 0:
        if (D3DTexture *texture = fuzz::Load<D3DTexture>(world, choice, "d3dtx"))
            ReadBack(*texture);
        break;
    case 1: {
        const String path = fuzz::WriteInput("input.image", choice.mpData, choice.mSize);
        D3DTexture texture;
        if (texture.Import(path.c_str(), true, false))
            ReadBack(texture);
        break;
    }
    case 2:
        fuzz::Load<Font>(world, choice, "font");
        break;
    case 3: {
        Windows::IDirect3DDevice8 *device = RenderDevice::mpDevice;
        RenderDevice::mpDevice = nullptr;
        fuzz::Load<Font>(world, choice, "font");
        RenderDevice::mpDevice = device;
        break;
    }
    default:
        break;
    }
    return 0;
}
