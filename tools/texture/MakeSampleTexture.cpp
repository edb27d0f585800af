// Writes the sample game's textures through the engine's own import and writer: 64 x 64 patterns
// it draws itself (the walls' bricks, the floor's boards, the hero's cloth and skin), each saved
// as a TGA image beside the output, imported with D3DTexture::Import (as the script function
// TextureReimport does; tools/content) and written as "brick.d3dtx", "floor.d3dtx", "cloth.d3dtx" and
// "skin.d3dtx". The image files are removed again; a texture remembers its image by its bare name,
// so reruns give the same bytes.
//
//   MakeSampleTexture FOLDER
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/SampleToolSetup.h"
#include "tools/content/ContentImport.h"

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

// Boards running across the room, a dark seam between them, their ends staggered from board to
// board, a little grain along each.
constexpr int32_t kBoardWidth = 8, kBoardLength = 32;

uint32_t BoardTexel(int32_t x, int32_t y) {
    const int32_t board = y / kBoardWidth;
    const int32_t along = x + (board % 3) * (kBoardLength / 3);
    if (y % kBoardWidth == 0 || along % kBoardLength == 0)
        return 0xFF281A10u;
    const uint32_t grain = static_cast<uint32_t>(((along * 5 + board * 11) % 7) * 2 + (board % 4) * 4);
    const uint32_t red = 0x58 + grain, green = 0x3C + grain * 2 / 3, blue = 0x24 + grain / 3;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

// A woven cloth of deep green threads, the weft a shade lighter than the warp.
uint32_t ClothTexel(int32_t x, int32_t y) {
    const bool weft = ((x / 2) + (y / 2)) % 2 == 0;
    const uint32_t shade = weft ? 0x10u : 0u;
    return 0xFF000000u | (0x1C + shade) << 16 | (0x4A + shade) << 8 | (0x30 + shade);
}

// Skin, a little warmer towards the middle.
uint32_t SkinTexel(int32_t x, int32_t y) {
    const int32_t dx = x - kSide / 2, dy = y - kSide / 2;
    const uint32_t warm = static_cast<uint32_t>(16 - std::min(16, (dx * dx + dy * dy) / 64));
    return 0xFF000000u | (0x90 + warm) << 16 | (0x68 + warm / 2) << 8 | 0x50u;
}

// A truecolour TGA with alpha, rows from the top, bytes blue, green, red, alpha.
bool WriteTga(const std::filesystem::path &path, uint32_t (*texel)(int32_t, int32_t)) {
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
            const uint32_t value = texel(x, y);
            for (int32_t c = 0; c < 4; ++c)
                file.push_back(static_cast<uint8_t>(value >> (8 * c)));
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

// Draws the image "NAME.tga" in the folder, imports it as "NAME.d3dtx" there and removes the image.
bool WriteTexture(const std::filesystem::path &folder, const std::string &name,
                  uint32_t (*texel)(int32_t, int32_t)) {
    const std::filesystem::path image = folder / (name + ".tga");
    const bool ok = WriteTga(image, texel) && ContentImport::ImportTexture(image, folder / (name + ".d3dtx"));
    std::filesystem::remove(image);
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleTexture FOLDER\n");
        return 2;
    }
    const SampleToolSetup setup(SAMPLE_TEXTURE_NAME_TABLE);

    // The import needs a device; without a display the emulation's device keeps textures in memory.
    const ContentImport::ContentDevice device(kSide);

    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    bool ok = WriteTexture(folder, "brick", &BrickTexel);
    ok = WriteTexture(folder, "floor", &BoardTexel) && ok;
    ok = WriteTexture(folder, "cloth", &ClothTexel) && ok;
    ok = WriteTexture(folder, "skin", &SkinTexel) && ok;
    return ok ? 0 : 1;
}
