// Writes the sample game's font through the engine's own font code and writer: DejaVu Sans (the
// Debian package fonts-dejavu-core) at 12 points, rasterised with FreeType in place of the GDI calls
// the engine's font builder makes (they draw nothing on this platform). The characters' extents go
// through the builder's packing, their white-on-black coverage through its page building, and the
// font is written as "DejaVuSans_12.font" with its page also as "DejaVuSans_12 (0).d3dtx".
// Character codes are Latin-1; control codes have no width.
//
//   MakeSampleFont FOLDER [FONT_FILE]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "render/Font.h"
#include "render/RenderDevice.h"
#include "tools/SampleToolSetup.h"

namespace {

constexpr const char *kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kFace = "DejaVuSans";
constexpr int32_t kPointSize = 12;
// The character height GDI asks for: the point size at 96 pixels per inch.
constexpr int32_t kPixelHeight = 96 * kPointSize * 10 / 720;

bool HasGlyph(int32_t c) {
    return !(c < 0x20 || (c >= 0x7F && c < 0xA0));
}

template <class T> bool Write(const std::filesystem::path &path, T &object) {
    MetaStream stream;
    if (!stream.Open(String(path.string().c_str()), MetaStream::eMode_Write))
        return false;
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    const bool written = stream.Close();
    std::printf("%s %s\n", written ? "wrote" : "could not write", path.filename().string().c_str());
    return written;
}

// The glyphs of the face drawn into a 512-pixel-wide bitmap of 32-bit pixels (blue, green, red,
// fourth byte), each at the bottom of its box as the builder's DrawText would place it.
bool Rasterise(FT_Face face, const Font &font, int32_t ascender, std::vector<uint8_t> &bits, int32_t rows) {
    bits.assign(static_cast<size_t>(Font::kPageSide) * 4 * rows, 0);
    for (int32_t c = 0; c < Font::kGlyphCount; ++c) {
        if (!HasGlyph(c) || FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0)
            continue;
        const TRect<float> &box = font.mGlyphInfo.mpStorage[c].mGlyph;
        const FT_Bitmap &bitmap = face->glyph->bitmap;
        const int32_t originX = static_cast<int32_t>(box.left) + face->glyph->bitmap_left;
        const int32_t originY = static_cast<int32_t>(box.top) + 1 + ascender - face->glyph->bitmap_top;
        for (int32_t y = 0; y < static_cast<int32_t>(bitmap.rows); ++y)
            for (int32_t x = 0; x < static_cast<int32_t>(bitmap.width); ++x) {
                const int32_t px = originX + x, py = originY + y;
                if (px < static_cast<int32_t>(box.left) || px >= static_cast<int32_t>(box.right) ||
                    py < static_cast<int32_t>(box.top) || py >= static_cast<int32_t>(box.bottom) ||
                    py >= rows)
                    continue;
                const uint8_t coverage = bitmap.buffer[y * bitmap.pitch + x];
                uint8_t *pixel = bits.data() + (static_cast<size_t>(py) * Font::kPageSide + px) * 4;
                pixel[0] = pixel[1] = pixel[2] = std::max(pixel[2], coverage);
            }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: MakeSampleFont FOLDER [FONT_FILE]\n");
        return 2;
    }
    const char *fontFile = argc == 3 ? argv[2] : kDefaultFontFile;
    const SampleToolSetup setup(SAMPLE_FONT_NAME_TABLE);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontFile, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, kPixelHeight) != 0) {
        std::fprintf(stderr, "MakeSampleFont: cannot open the font \"%s\"\n", fontFile);
        return 1;
    }
    const int32_t ascender = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    const int32_t descender = static_cast<int32_t>(-(face->size->metrics.descender >> 6));
    // Every character's extent has the face's full height, as GDI reports it.
    Windows::SIZE extents[Font::kGlyphCount];
    for (int32_t c = 0; c < Font::kGlyphCount; ++c) {
        extents[c] = Windows::SIZE{0, ascender + descender};
        if (HasGlyph(c) && FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) == 0)
            extents[c].cx = static_cast<Windows::LONG>(face->glyph->advance.x >> 6);
    }

    auto *device = new Tovik::IDirect3DDeviceImp;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = Font::kPageSide;
    parameters.BackBufferHeight = Font::kPageSide;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = 1;
    device->Reset(&parameters);
    RenderDevice::mpDevice = device;

    bool ok = false;
    {
        Font font;
        char name[64];
        std::snprintf(name, sizeof name, "%s_%d", kFace, kPointSize);
        font.mName = name;
        const int32_t pageHeight = font.PackGlyphs(extents);
        std::vector<uint8_t> bits;
        font.mTexturePages.Push_Back();
        ok = pageHeight <= Font::kPageSide && Rasterise(face, font, ascender, bits, pageHeight) &&
             font.FillTexturePage(0, bits.data(), Font::kPageSide * 4, pageHeight, pageHeight);
        font.NormaliseGlyphs();
        const std::filesystem::path folder = argv[1];
        if (ok) {
            D3DTexture page = font.mTexturePages.mpStorage[0];
            ok = Write(folder / (std::string(name) + ".font"), font);
            ok = Write(folder / std::string(page.mName.c_str()), page) && ok;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    RenderDevice::mpDevice = nullptr;
    device->Release();
    return ok ? 0 : 1;
}
