// Fuzz target: the texture readers, picked by the first byte: a ".d3dtx" texture and a ".font" font
// (whose pages are textures) loaded through their handles and caches, or an image file (DDS, or
// what the image importer reads: TGA, PNG, BMP, PNM...) imported as a texture; a loaded texture's
// levels and alpha are looked at as drawing does. A ".font" is also loaded without a device, as a
// headless run does, its pages checked and kept without one. A ".d3dtx" and an image are also read
// without a device: the check made then must decide as the device's reader does, and the importer
// must draw what a plain decode of the image gives.
#include <cstdio>
#include <cstdlib>

#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "render/D3DTexture.h"
#include "render/Font.h"
#include "tests/fuzz/FuzzImages.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

void Disagree(const char *what, bool headless, bool device) {
    std::fprintf(stderr, "%s: without a device %s, with one %s\n", what, headless ? "read" : "refused",
                 device ? "read" : "refused");
    std::abort();
}

// The image file as the device-free check and a device's texture creation decide on it.
void CheckImageDecisions(const uint8_t *data, size_t size) {
    const auto length = static_cast<Windows::UINT>(size);
    const bool headless = Windows::D3DXGetImageInfoFromFileInMemory(data, length, nullptr) == 0;
    Windows::IDirect3DTexture8 *texture = nullptr;
    const bool device = Windows::D3DXCreateTextureFromFileInMemoryEx(RenderDevice::mpDevice, data, length, D3DX_DEFAULT,
                                                                     D3DX_DEFAULT, 1, 0, 0, 0, D3DX_DEFAULT, 0, 0,
                                                                     nullptr, nullptr, &texture) == 0 &&
                        texture;
    if (texture)
        texture->Release();
    if (headless != device)
        Disagree("an image", headless, device);
}

// The ".d3dtx" loaded through the cache without a device and with one.
void CheckTextureDecisions(const fuzz::Choice &choice) {
    Windows::IDirect3DDevice8 *device = RenderDevice::mpDevice;
    bool headless = false;
    {
        RenderDevice::mpDevice = nullptr;
        fuzz::World world;
        headless = fuzz::Load<D3DTexture>(world, choice, "d3dtx") != nullptr;
        RenderDevice::mpDevice = device;
    }
    fuzz::World world;
    const bool withDevice = fuzz::Load<D3DTexture>(world, choice, "d3dtx") != nullptr;
    if (headless != withDevice)
        Disagree("a .d3dtx", headless, withDevice);
}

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
        CheckTextureDecisions(choice);
        break;
    case 1: {
        if (!fuzz::ImageWithinBudget(choice.mpData, choice.mSize))
            break;
        CheckImageDecisions(choice.mpData, choice.mSize);
        fuzz::CheckImageAgainstPlainDecode(choice.mpData, choice.mSize);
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
