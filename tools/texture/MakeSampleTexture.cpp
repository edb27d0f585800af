// Writes the sample game's wall texture through the engine's own import and writer: a 64 x 64
// brick pattern it draws itself, saved as a TGA image beside the output, imported with
// D3DTexture::Import (as the script function TextureReimport does) and written as "brick.d3dtx".
// The image file is removed again; the texture remembers it by its bare name, so reruns give the
// same bytes.
//
//   MakeSampleTexture FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "tools/SampleToolSetup.h"

namespace {

constexpr int32_t kSide = 64;
constexpr int32_t kBrickWidth = 16, kBrickHeight = 8, kMortar = 1;

// Bricks in rows offset by half a brick, with mortar lines and a little shading per brick.
uint32_t BrickTexel(int32_t x, int32_t y) {
    const int32_t row = y / kBrickHeight;
    const int32_t shifted = x + (row % 2) * (kBrickWidth / 2);
    const bool mortar = y % kBrickHeight < kMortar || shifted % kBrickWidth < kMortar;
    if (mortar)
        return 0xFFB8B0A0u;
    const int32_t brick = (shifted / kBrickWidth) * 7 + row * 3;
    const uint32_t shade = static_cast<uint32_t>((brick % 5) * 6 + (y % kBrickHeight) * 2);
    const uint32_t red = 0xA0 + shade, green = 0x40 + shade / 2, blue = 0x30 + shade / 3;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

// A truecolour TGA with alpha, rows from the top, bytes blue, green, red, alpha.
bool WriteTga(const std::filesystem::path &path) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = kSide & 0xFF;
    file[13] = kSide >> 8;
    file[14] = kSide & 0xFF;
    file[15] = kSide >> 8;
    file[16] = 32;
    file[17] = 0x28;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const uint32_t texel = BrickTexel(x, y);
            for (int32_t c = 0; c < 4; ++c)
                file.push_back(static_cast<uint8_t>(texel >> (8 * c)));
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleTexture FOLDER\n");
        return 2;
    }
    const SampleToolSetup setup(SAMPLE_TEXTURE_NAME_TABLE);

    // The import needs a device; without a display the emulation's device keeps textures in memory.
    auto *device = new Tovik::IDirect3DDeviceImp;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kSide;
    parameters.BackBufferHeight = kSide;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = 1;
    device->Reset(&parameters);
    RenderDevice::mpDevice = device;

    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    bool ok = WriteTga("brick.tga");
    D3DTexture texture;
    texture.mName = "brick.d3dtx";
    ok = ok && texture.Import("brick.tga", true, false);
    std::filesystem::remove("brick.tga");
    std::filesystem::current_path(previous);

    if (ok) {
        MetaStream stream;
        ok = stream.Open(String((folder / "brick.d3dtx").string().c_str()), MetaStream::eMode_Write);
        if (ok) {
            PerformMetaOperation(&texture, MetaClassDescription_Typed<D3DTexture>::GetMetaClassDescription(),
                                 nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
            ok = stream.Close();
        }
    }
    std::printf("%s brick.d3dtx\n", ok ? "wrote" : "could not write");
    texture.ReleaseTexture();
    RenderDevice::mpDevice = nullptr;
    device->Release();
    return ok ? 0 : 1;
}
