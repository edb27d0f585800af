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
#include "tools/content/ContentStream.h"
#include "tools/content/StagedOutput.h"

namespace ContentImport {

namespace {

// Control codes have no glyph; character codes are Latin-1.
bool FontHasGlyph(int32_t c) {
    return !(c < 0x20 || (c >= 0x7F && c < 0xA0));
}

// The largest page a font gets: many cards take no larger texture.
constexpr int32_t kLargestPageSide = 8192;

// The largest size a font is converted at, in points.
constexpr int32_t kLargestPointSize = 200;

// The character height GDI asks for at a point size: the points at 96 pixels per inch.
constexpr int32_t PixelHeightOfPoints(int32_t points) {
    return 96 * points * 10 / 720;
}

// The point size drawn at the pixel height; 0 when no point size is.
int64_t PointsOfPixelHeight(int64_t height) {
    const int64_t points = (3 * height + 3) / 4;
    return height > 0 && points <= kLargestPointSize && PixelHeightOfPoints(static_cast<int32_t>(points)) == height
               ? points
               : 0;
}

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
                       int32_t width, int32_t rows, const std::string &fontFile, const std::string &size,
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
                                          "is damaged: at %s character %d is drawn %lld x %lld pixels, "
                                          "far larger than its lines",
                                          size.c_str(), c, static_cast<long long>(glyphWidth),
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
                                          "at %s: character %d comes as a %s bitmap, which is not "
                                          "converted (1-bit, grey and colour glyphs are)",
                                          size.c_str(), c, NameOfPixelMode(bitmap.pixel_mode));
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
                     const std::string &fontFile, const std::string &size) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
        // A face of bitmaps only is drawn at the heights it holds: named as heights and as points.
        std::string heights;
        for (FT_Int i = 0; !FT_IS_SCALABLE(face) && i < face->num_fixed_sizes && i < 16; ++i) {
            const int64_t height = (static_cast<int64_t>(face->available_sizes[i].y_ppem) + 32) >> 6;
            const int64_t points = PointsOfPixelHeight(height);
            heights += (i ? ", " : "") + std::to_string(height) + "px (" +
                       (points > 0 ? std::to_string(points) + " points" : std::string("no size in points")) + ")";
        }
        if (!heights.empty())
            return ContentMessage::Refuse(fontFile, "at %s: the face's bitmaps are not %d pixels high; it holds %s",
                                          size.c_str(), pixelHeight, heights.c_str());
        return ContentMessage::Refuse(fontFile, "at %s: the face cannot be drawn %d pixels high",
                                      size.c_str(), pixelHeight);
    }
    const int64_t ascender = face->size->metrics.ascender >> 6;
    const int64_t descender = -(face->size->metrics.descender >> 6);
    // A damaged face's metrics can give lines of no height, or far taller than the face is drawn.
    const int64_t largest = LargestFaceMeasure(pixelHeight);
    if (ascender + descender < 1 || ascender + descender > largest || ascender > largest || descender > largest)
        return ContentMessage::Refuse(
            fontFile,
            "is damaged: at %s its ascender (%lld) and descender (%lld) give lines "
            "%lld pixels high",
            size.c_str(), static_cast<long long>(ascender), static_cast<long long>(-descender),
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
                                          "is damaged: at %s character %d advances %lld pixels, more "
                                          "than four times the %d it is drawn at",
                                          size.c_str(), c, static_cast<long long>(advance), pixelHeight);
        extents[c].cx = static_cast<Windows::LONG>(std::max<int64_t>(advance, 0));
    }
    const int32_t pageWidth = FontPageWidth(extents);
    if (pageWidth == 0)
        return ContentMessage::Refuse(fontFile,
                                      "at %s: the glyphs do not fit one page of %d x %d pixels",
                                      size.c_str(), kLargestPageSide, kLargestPageSide);
    Font font;
    font.mName = name.c_str();
    const int32_t pageHeight = font.PackGlyphs(extents, pageWidth);
    std::vector<uint8_t> bits;
    font.mTexturePages.Push_Back();
    if (!RasteriseFontPage(face, font, static_cast<int32_t>(ascender), bits, pageWidth, pageHeight, fontFile,
                           size, pixelHeight))
        return false;
    if (!font.FillTexturePage(0, bits.data(), pageWidth * 4, pageHeight, pageHeight, pageWidth))
        return ContentMessage::Refuse(fontFile, "at %s: a page of %d x %d pixels cannot be made",
                                      size.c_str(), pageWidth, pageHeight);
    font.NormaliseGlyphs();
    // Both parts are written and read back as the game reads them before either takes its place,
    // the page first: a font whose page failed would name a page that is not there.
    D3DTexture page = font.mTexturePages.mpStorage[0];
    StagedOutput pagePart(folder / std::string(page.mName.c_str())), fontPart(folder / (name + ".font"));
    if (!ContentStream::WriteChecked(pagePart, page, fontFile, "a font page") ||
        !ContentStream::WriteChecked(fontPart, font, fontFile, "a font") || !ContentStream::Place(pagePart) ||
        !ContentStream::Place(fontPart))
        return false;
    std::printf("wrote %s\nwrote %s.font\n", page.mName.c_str(), name.c_str());
    return true;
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

bool ReadFontSize(const std::string &fontFile, const std::string &text, FontSize &size) {
    // Digits, after a minus sign or not, then "px" for a height; anything else makes the text no size.
    const bool pixels = text.size() > 2 && text.compare(text.size() - 2, 2, "px") == 0;
    const std::string number = pixels ? text.substr(0, text.size() - 2) : text;
    const size_t first = number.find_first_not_of('-') == 1 ? 1 : 0;
    if (number.size() <= first || number.find_first_not_of("0123456789", first) != std::string::npos)
        return ContentMessage::Refuse(fontFile,
                                      "cannot be converted at \"%s\": the size is points (1 to %d) or a "
                                      "height in pixels (1px to %dpx)",
                                      text.c_str(), kLargestPointSize, PixelHeightOfPoints(kLargestPointSize));
    // Digits beyond any size's are out of range as they stand, whatever their value.
    int64_t value = 0;
    for (size_t i = first; i < number.size() && value <= kLargestPointSize * 100; ++i)
        value = value * 10 + (number[i] - '0');
    if (first == 1)
        value = -value;
    const int64_t largest = pixels ? PixelHeightOfPoints(kLargestPointSize) : kLargestPointSize;
    if (value < 1 || value > largest)
        return pixels ? ContentMessage::Refuse(fontFile,
                                               "cannot be converted at %s: the height must be 1px to %dpx",
                                               text.c_str(), PixelHeightOfPoints(kLargestPointSize))
                      : ContentMessage::Refuse(fontFile,
                                               "cannot be converted at %s points: the size must be 1 to %d points",
                                               text.c_str(), kLargestPointSize);
    size = FontSize{static_cast<int32_t>(value), pixels};
    return true;
}

bool WriteFont(const std::filesystem::path &folder, const std::string &fontFile, const std::string &face,
               FontSize size, std::string *fontName) {
    const std::string sizeText = std::to_string(size.value) + (size.pixels ? "px" : "");
    if (!ReadFontSize(fontFile, sizeText, size) || !ContentMessage::CheckReadable(fontFile))
        return false;
    const int32_t pixelHeight = size.pixels ? size.value : PixelHeightOfPoints(size.value);
    const std::string name = face + "_" + sizeText;
    if (fontName)
        *fontName = name;
    FreeTypeFace opened;
    if (!opened.Open(fontFile))
        return ContentMessage::Refuse(fontFile, "is not a font FreeType reads (TrueType or OpenType)");
    return WriteFontOfFace(opened.Face(), folder, name, pixelHeight, fontFile,
                           size.pixels ? sizeText : sizeText + " points");
}

} // namespace ContentImport
