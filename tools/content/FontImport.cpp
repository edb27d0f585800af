#include "tools/content/ContentImport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <vector>

#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "render/D3DTexture.h"
#include "render/Font.h"
#include "tools/content/ContentMessage.h"

namespace ContentImport {

namespace {

// Writes the object as the whole body of a meta stream and says so.
template <class T> bool WriteFontPart(const std::filesystem::path &path, T &object) {
    MetaStream stream;
    bool written = stream.Open(String(path.string().c_str()), MetaStream::eMode_Write);
    if (written) {
        PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        const bool failed = stream.HasFailed();
        written = stream.Close() && !failed;
    }
    if (!written)
        return ContentMessage::CannotWrite(path);
    std::printf("wrote %s\n", path.filename().string().c_str());
    return true;
}

// Control codes have no glyph; character codes are Latin-1.
bool FontHasGlyph(int32_t c) {
    return !(c < 0x20 || (c >= 0x7F && c < 0xA0));
}

// The glyphs of the face drawn into a 512-pixel-wide bitmap of 32-bit pixels (blue, green, red,
// fourth byte), each at the bottom of its box as the builder's DrawText would place it.
void RasteriseFontPage(FT_Face face, const Font &font, int32_t ascender, std::vector<uint8_t> &bits, int32_t rows) {
    bits.assign(static_cast<size_t>(Font::kPageSide) * 4 * rows, 0);
    for (int32_t c = 0; c < Font::kGlyphCount; ++c) {
        if (!FontHasGlyph(c) || FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0)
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
}

// Packs, draws and writes the font of the opened face.
bool WriteFontOfFace(FT_Face face, const std::filesystem::path &folder, const std::string &name, int32_t pixelHeight) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0)
        return false;
    const int32_t ascender = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    const int32_t descender = static_cast<int32_t>(-(face->size->metrics.descender >> 6));
    // Every character's extent has the face's full height, as GDI reports it.
    Windows::SIZE extents[Font::kGlyphCount];
    for (int32_t c = 0; c < Font::kGlyphCount; ++c) {
        extents[c] = Windows::SIZE{0, ascender + descender};
        if (FontHasGlyph(c) && FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) == 0)
            extents[c].cx = static_cast<Windows::LONG>(face->glyph->advance.x >> 6);
    }
    Font font;
    font.mName = name.c_str();
    const int32_t pageHeight = font.PackGlyphs(extents);
    std::vector<uint8_t> bits;
    font.mTexturePages.Push_Back();
    bool ok = pageHeight > 0 && pageHeight <= Font::kPageSide;
    if (ok)
        RasteriseFontPage(face, font, ascender, bits, pageHeight);
    ok = ok && font.FillTexturePage(0, bits.data(), Font::kPageSide * 4, pageHeight, pageHeight);
    font.NormaliseGlyphs();
    if (!ok)
        return false;
    D3DTexture page = font.mTexturePages.mpStorage[0];
    ok = WriteFontPart(folder / (name + ".font"), font);
    return WriteFontPart(folder / std::string(page.mName.c_str()), page) && ok;
}

} // namespace

bool WriteFont(const std::filesystem::path &folder, const std::string &fontFile, const std::string &face,
               int32_t pointSize, std::string *fontName) {
    if (pointSize <= 0 || pointSize > 200)
        return ContentMessage::Refuse(
            fontFile, "cannot be converted at %d points: the size must be 1 to 200 points", pointSize);
    if (!ContentMessage::CheckReadable(fontFile))
        return false;
    // The character height GDI asks for: the point size at 96 pixels per inch.
    const int32_t pixelHeight = 96 * pointSize * 10 / 720;
    const std::string name = face + "_" + std::to_string(pointSize);
    if (fontName)
        *fontName = name;
    FT_Library library = nullptr;
    FT_Face opened = nullptr;
    bool ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, fontFile.c_str(), 0, &opened) == 0;
    if (!ok)
        ContentMessage::Refuse(fontFile, "is not a font FreeType reads (TrueType or OpenType)");
    else
        ok = WriteFontOfFace(opened, folder, name, pixelHeight);
    if (opened)
        FT_Done_Face(opened);
    if (library)
        FT_Done_FreeType(library);
    return ok;
}

} // namespace ContentImport
