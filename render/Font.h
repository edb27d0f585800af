#pragma once
// The bitmap font resource (".font"): for each of the 256 single-byte character codes the box of
// its glyph in one of the font's texture pages, the pages themselves (whole textures, stored inside
// the font's file), the line height and whether the pages are sampled with filtering. A font can
// also be built from a system font face through the GDI calls of the Win32 layer, which draw
// nothing on this platform: such a font has its name, degenerate glyph boxes and an empty page.
#include <cstdint>

#include "Shared/WindowsCompat/WinGDI.h"
#include "core/DCArray.h"
#include "core/String.h"
#include "core/TRect.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "render/D3DTexture.h"

class MetaMemberDescription;

class Font {
public:
    class GlyphInfo {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        int32_t mTexturePage = 0;
        // The box in its page, as fractions of the page's width and height, rows from the top.
        TRect<float> mGlyph;
    };

    static constexpr int32_t kGlyphCount = 256;
    // The side of the GDI bitmap the characters are drawn into.
    static constexpr int32_t kPageSide = 512;

    Font();
    ~Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;

    // Fills this new font from a system face: name "<face>_<size>" ("_bold" added for weight 700),
    // 256 glyph boxes packed into page 0, the page made and normalised.
    void CreateFromSystemFont(const String &face, int32_t pointSize, int32_t weight);
    // Makes the page from the bitmap's first height rows, compresses it and exports it as a DDS
    // file of its own name into ".\Fonts\".
    void BuildTexturePage(Windows::HBITMAP bitmap, int32_t page, int32_t height);
    // Appends the 256 glyph boxes, in pixels, for the characters' extents: rows of boxes one pixel
    // wider and taller than the extent with a free pixel between them, a row ending before the
    // page's last pixel column (511 on the GDI bitmap's page); raises mHeight to the tallest box.
    // Answers the page height the rows need.
    int32_t PackGlyphs(const Windows::SIZE (&extents)[kGlyphCount], int32_t pageWidth = kPageSide);
    // Divides the boxes on page 0 by that page's size.
    void NormaliseGlyphs();
    // Names and makes the page (width x height, one level) from rows of 32-bit pixels whose red
    // byte is the coverage (none: the page stays empty), then compresses it. False when it cannot
    // be made.
    bool FillTexturePage(int32_t page, const uint8_t *bits, int32_t bytesPerRow, int32_t rows,
                         int32_t height, int32_t width = kPageSide);

    // Whether the glyph table and pages are usable: 256 glyphs, each on an existing page.
    bool IsValid() const;
    // The glyph of a character (its unsigned byte value); the caller has checked IsValid.
    const GlyphInfo &GetGlyph(uint8_t character) const { return mGlyphInfo.mpStorage[character]; }
    // A glyph's size in pixels of its page.
    float GlyphWidth(uint8_t character) const;
    float GlyphHeight(uint8_t character) const;

    static MetaClassDescription *InternalGetMetaClassDescription();
    // The members; reading refuses a glyph table that is not 256 glyphs on existing pages. Then
    // mip-mapped pages lose their mip-map and filter flags in memory.
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);

    String mName;
    d_bool mbFiltered = d_bool(true);
    float mHeight = 0.0f;
    DCArray<GlyphInfo> mGlyphInfo;
    DCArray<D3DTexture> mTexturePages;
};
