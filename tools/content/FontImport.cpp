#include "tools/content/ContentImport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// The most a sound face's lines and advances measure for the height it is drawn at, and twice that
// for a glyph's drawing: a damaged face's metrics could otherwise ask for a page of thousands of
// pixels, or glyphs of a gigabyte, from a file of a few hundred bytes.
int64_t LargestFaceMeasure(int32_t pixelHeight) {
    return 4 * int64_t{pixelHeight} + 4;
}

// The name of a FreeType pixel mode, for a refusal.
const char *NameOfPixelMode(int mode) {
    switch (mode) {
    case FT_PIXEL_MODE_MONO:
        return "1-bit";
    case FT_PIXEL_MODE_GRAY:
        return "8-bit grey";
    case FT_PIXEL_MODE_GRAY2:
        return "2-bit grey";
    case FT_PIXEL_MODE_GRAY4:
        return "4-bit grey";
    case FT_PIXEL_MODE_LCD:
        return "horizontal LCD";
    case FT_PIXEL_MODE_LCD_V:
        return "vertical LCD";
    case FT_PIXEL_MODE_BGRA:
        return "colour (BGRA)";
    default:
        return "unknown";
    }
}

// The bytes one row of a glyph bitmap of the mode takes at the least; 0 for a mode not converted.
uint64_t BitmapRowBytes(const FT_Bitmap &bitmap) {
    const uint64_t width = bitmap.width;
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        return (width + 7) / 8;
    case FT_PIXEL_MODE_GRAY2:
        return (width + 3) / 4;
    case FT_PIXEL_MODE_GRAY4:
        return (width + 1) / 2;
    case FT_PIXEL_MODE_GRAY:
        return width;
    case FT_PIXEL_MODE_BGRA:
        return width * 4;
    default:
        return 0;
    }
}

// The coverage of the glyph bitmap's pixel at column x of the row, 0 to 255, whatever the bitmap's
// pixel mode: grey levels scaled to full range, a colour glyph's alpha (its coverage, as grey is).
uint8_t BitmapCoverage(const FT_Bitmap &bitmap, const uint8_t *row, uint32_t x) {
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    case FT_PIXEL_MODE_GRAY2:
        return static_cast<uint8_t>(((row[x >> 2] >> (6 - 2 * (x & 3))) & 3) * 85);
    case FT_PIXEL_MODE_GRAY4:
        return static_cast<uint8_t>(((row[x >> 1] >> (4 - 4 * (x & 1))) & 15) * 17);
    case FT_PIXEL_MODE_BGRA:
        return row[x * 4 + 3];
    default: {
        const uint32_t levels = bitmap.num_grays > 1 ? bitmap.num_grays : 256;
        return static_cast<uint8_t>(std::min<uint32_t>(row[x], levels - 1) * 255u / (levels - 1));
    }
    }
}

// The glyphs of the face drawn into a bitmap of the page's width in 32-bit pixels (blue, green,
// red, fourth byte), each at the bottom of its box as the builder's DrawText would place it. False,
// having said why, when FreeType hands over a glyph in a pixel mode that is not converted.
bool RasteriseFontPage(FT_Face face, const Font &font, int32_t ascender, std::vector<uint8_t> &bits,
                       int32_t width, int32_t rows, const std::string &fontFile, int32_t pointSize,
                       int32_t pixelHeight) {
    bits.assign(static_cast<size_t>(width) * 4 * static_cast<size_t>(rows), 0);
    const int64_t largestGlyph = 2 * LargestFaceMeasure(pixelHeight);
    for (int32_t c = 0; c < Font::kGlyphCount; ++c) {
        if (!FontHasGlyph(c) || FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) != 0)
            continue;
        // An outline is measured before it is drawn, a bitmap as it comes.
        const FT_Glyph_Metrics &metrics = face->glyph->metrics;
        const int64_t glyphWidth = (static_cast<int64_t>(metrics.width) + 63) >> 6;
        const int64_t glyphHeight = (static_cast<int64_t>(metrics.height) + 63) >> 6;
        if (glyphWidth > largestGlyph || glyphHeight > largestGlyph ||
            face->glyph->bitmap.width > largestGlyph || face->glyph->bitmap.rows > largestGlyph)
            return ContentMessage::Refuse(fontFile,
                                          "is damaged: at %d points character %d is drawn %lld x %lld pixels, "
                                          "far larger than its lines",
                                          pointSize, c, static_cast<long long>(glyphWidth),
                                          static_cast<long long>(glyphHeight));
        if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap &bitmap = face->glyph->bitmap;
        if (bitmap.width == 0 || bitmap.rows == 0)
            continue;
        const uint64_t rowBytes = BitmapRowBytes(bitmap);
        const uint64_t pitch = static_cast<uint64_t>(bitmap.pitch < 0 ? -static_cast<int64_t>(bitmap.pitch)
                                                                      : static_cast<int64_t>(bitmap.pitch));
        if (rowBytes == 0 || !bitmap.buffer || pitch < rowBytes)
            return ContentMessage::Refuse(fontFile,
                                          "at %d points: character %d comes as a %s bitmap, which is not "
                                          "converted (1-bit, grey and colour glyphs are)",
                                          pointSize, c, NameOfPixelMode(bitmap.pixel_mode));
        const TRect<float> &box = font.mGlyphInfo.mpStorage[c].mGlyph;
        const int64_t left = static_cast<int64_t>(box.left), right = static_cast<int64_t>(box.right);
        const int64_t top = static_cast<int64_t>(box.top), bottom = static_cast<int64_t>(box.bottom);
        const int64_t originX = left + face->glyph->bitmap_left;
        const int64_t originY = top + 1 + ascender - static_cast<int64_t>(face->glyph->bitmap_top);
        // A bitmap flowing up (a negative pitch) holds its bottom row first.
        const uint8_t *firstRow =
            bitmap.buffer + (bitmap.pitch < 0 ? static_cast<size_t>((bitmap.rows - 1) * pitch) : size_t{0});
        for (uint32_t y = 0; y < bitmap.rows; ++y) {
            const int64_t py = originY + y;
            if (py < top || py >= bottom || py >= rows)
                continue;
            const uint8_t *row = firstRow + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            for (uint32_t x = 0; x < bitmap.width; ++x) {
                const int64_t px = originX + x;
                if (px < left || px >= right || px >= width)
                    continue;
                const uint8_t coverage = BitmapCoverage(bitmap, row, x);
                uint8_t *pixel =
                    bits.data() +
                    (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 4;
                pixel[0] = pixel[1] = pixel[2] = std::max(pixel[2], coverage);
            }
        }
    }
    return true;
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
        // A face of bitmaps only is drawn at the heights it holds.
        std::string heights;
        for (FT_Int i = 0; !FT_IS_SCALABLE(face) && i < face->num_fixed_sizes && i < 16; ++i)
            heights += (i ? ", " : "") + std::to_string((face->available_sizes[i].y_ppem + 32) >> 6);
        if (!heights.empty())
            return ContentMessage::Refuse(
                fontFile, "at %d points: the face's bitmaps are not %d pixels high (they are %s)", pointSize,
                pixelHeight, heights.c_str());
        return ContentMessage::Refuse(fontFile, "at %d points: the face cannot be drawn %d pixels high",
                                      pointSize, pixelHeight);
    }
    const int64_t ascender = face->size->metrics.ascender >> 6;
    const int64_t descender = -(face->size->metrics.descender >> 6);
    // A damaged face's metrics can give lines of no height, or far taller than the face is drawn.
    const int64_t largest = LargestFaceMeasure(pixelHeight);
    if (ascender + descender < 1 || ascender + descender > largest || ascender > largest || descender > largest)
        return ContentMessage::Refuse(
            fontFile,
            "is damaged: at %d points its ascender (%lld) and descender (%lld) give lines "
            "%lld pixels high",
            pointSize, static_cast<long long>(ascender), static_cast<long long>(-descender),
            static_cast<long long>(ascender + descender));
    const auto lineHeight = static_cast<Windows::LONG>(ascender + descender);
    // Every character's extent has the face's full height, as GDI reports it.
    Windows::SIZE extents[Font::kGlyphCount];
    for (int32_t c = 0; c < Font::kGlyphCount; ++c) {
        extents[c] = Windows::SIZE{0, lineHeight};
        if (!FontHasGlyph(c) || FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) != 0)
            continue;
        const int64_t advance = static_cast<int64_t>(face->glyph->advance.x) >> 6;
        if (advance > largest)
            return ContentMessage::Refuse(fontFile,
                                          "is damaged: at %d points character %d advances %lld pixels, more "
                                          "than four times the %d it is drawn at",
                                          pointSize, c, static_cast<long long>(advance), pixelHeight);
        extents[c].cx = static_cast<Windows::LONG>(std::max<int64_t>(advance, 0));
    }
    const int32_t pageWidth = FontPageWidth(extents);
    if (pageWidth == 0)
        return ContentMessage::Refuse(fontFile,
                                      "at %d points: the glyphs do not fit one page of %d x %d pixels",
                                      pointSize, kLargestPageSide, kLargestPageSide);
    Font font;
    font.mName = name.c_str();
    const int32_t pageHeight = font.PackGlyphs(extents, pageWidth);
    std::vector<uint8_t> bits;
    font.mTexturePages.Push_Back();
    if (!RasteriseFontPage(face, font, static_cast<int32_t>(ascender), bits, pageWidth, pageHeight, fontFile,
                           pointSize, pixelHeight))
        return false;
    if (!font.FillTexturePage(0, bits.data(), pageWidth * 4, pageHeight, pageHeight, pageWidth))
        return ContentMessage::Refuse(fontFile, "at %d points: a page of %d x %d pixels cannot be made",
                                      pointSize, pageWidth, pageHeight);
    font.NormaliseGlyphs();
    // The page first: a font whose page failed to write would name a page that is not there.
    D3DTexture page = font.mTexturePages.mpStorage[0];
    return WriteFontPart(folder / std::string(page.mName.c_str()), page) &&
           WriteFontPart(folder / (name + ".font"), font);
}

// FreeType's library and the face opened in it, both let go however the conversion ends.
class FreeTypeFace {
public:
    FreeTypeFace() = default;
    ~FreeTypeFace() {
        if (mFace)
            FT_Done_Face(mFace);
        if (mLibrary)
            FT_Done_FreeType(mLibrary);
    }
    FreeTypeFace(const FreeTypeFace &) = delete;
    FreeTypeFace &operator=(const FreeTypeFace &) = delete;

    // True when the file holds a face FreeType reads.
    bool Open(const std::string &fontFile) {
        return FT_Init_FreeType(&mLibrary) == 0 && FT_New_Face(mLibrary, fontFile.c_str(), 0, &mFace) == 0;
    }
    FT_Face Face() const { return mFace; }

private:
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
};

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
    FreeTypeFace opened;
    if (!opened.Open(fontFile))
        return ContentMessage::Refuse(fontFile, "is not a font FreeType reads (TrueType or OpenType)");
    return WriteFontOfFace(opened.Face(), folder, name, pixelHeight, fontFile, pointSize);
}

} // namespace ContentImport
