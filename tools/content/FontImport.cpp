#include "tools/content/ContentImport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>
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

// The largest page a font gets: many cards take no larger texture.
constexpr int32_t kLargestPageSide = 8192;

// The glyphs of the face drawn into a bitmap of the page's width in 32-bit pixels (blue, green,
// red, fourth byte), each at the bottom of its box as the builder's DrawText would place it.
void RasteriseFontPage(FT_Face face, const Font &font, int32_t ascender, std::vector<uint8_t> &bits, int32_t width,
                       int32_t rows) {
    bits.assign(static_cast<size_t>(width) * 4 * rows, 0);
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
                    px >= width || py >= rows)
                    continue;
                const uint8_t coverage = bitmap.buffer[y * bitmap.pitch + x];
                uint8_t *pixel = bits.data() + (static_cast<size_t>(py) * width + px) * 4;
                pixel[0] = pixel[1] = pixel[2] = std::max(pixel[2], coverage);
            }
    }
}

// The narrowest page, 512 pixels wide or a power of two wider, that holds the widest box in a row
// and whose packed rows are no taller than it is wide (the text object draws every glyph from page
// 0, so all go on one page); 0 when even the largest page is too small.
int32_t FontPageWidth(const Windows::SIZE (&extents)[Font::kGlyphCount]) {
    Windows::LONG widest = 0;
    for (const Windows::SIZE &extent : extents)
        widest = std::max(widest, extent.cx);
    for (int32_t width = Font::kPageSide; width <= kLargestPageSide; width *= 2) {
        Font trial;
        if (widest + 1 <= width - 1 && trial.PackGlyphs(extents, width) <= width)
            return width;
    }
    return 0;
}

// Packs, draws and writes the font of the opened face; says why when it cannot, naming the font file
// and size.
bool WriteFontOfFace(FT_Face face, const std::filesystem::path &folder, const std::string &name, int32_t pixelHeight,
                     const std::string &fontFile, int32_t pointSize) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
        ContentMessage::Refuse(fontFile, "at %d points: the face cannot be drawn %d pixels high", pointSize,
                               pixelHeight);
        return false;
    }
    const int32_t ascender = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    const int32_t descender = static_cast<int32_t>(-(face->size->metrics.descender >> 6));
    // Every character's extent has the face's full height, as GDI reports it.
    Windows::SIZE extents[Font::kGlyphCount];
    for (int32_t c = 0; c < Font::kGlyphCount; ++c) {
        extents[c] = Windows::SIZE{0, ascender + descender};
        if (FontHasGlyph(c) && FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) == 0)
            extents[c].cx = static_cast<Windows::LONG>(face->glyph->advance.x >> 6);
    }
    const int32_t pageWidth = FontPageWidth(extents);
    if (pageWidth == 0) {
        ContentMessage::Refuse(fontFile, "at %d points: the glyphs do not fit one page of %d x %d pixels",
                               pointSize, kLargestPageSide, kLargestPageSide);
        return false;
    }
    Font font;
    font.mName = name.c_str();
    const int32_t pageHeight = font.PackGlyphs(extents, pageWidth);
    std::vector<uint8_t> bits;
    font.mTexturePages.Push_Back();
    RasteriseFontPage(face, font, ascender, bits, pageWidth, pageHeight);
    if (!font.FillTexturePage(0, bits.data(), pageWidth * 4, pageHeight, pageHeight, pageWidth)) {
        ContentMessage::Refuse(fontFile, "at %d points: a page of %d x %d pixels cannot be made", pointSize,
                               pageWidth, pageHeight);
        return false;
    }
    font.NormaliseGlyphs();
    D3DTexture page = font.mTexturePages.mpStorage[0];
    const bool ok = WriteFontPart(folder / (name + ".font"), font);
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
        ok = WriteFontOfFace(opened, folder, name, pixelHeight, fontFile, pointSize);
    if (opened)
        FT_Done_Face(opened);
    if (library)
        FT_Done_FreeType(library);
    return ok;
}

} // namespace ContentImport
