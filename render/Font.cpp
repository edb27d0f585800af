/*
 * Builds, checks and serialises bitmap fonts. For a system face, CreateFromSystemFont measures the
 * characters, PackGlyphs lays out their boxes in pixels, the characters are drawn into those
 * boxes, and BuildTexturePage turns the bitmap into a texture page and exports it. NormaliseGlyphs
 * comes last, because drawing needs pixel boxes and the division needs the finished page's size. A
 * font read from a stream passes IsValid instead, since the glyph accessors index the table and
 * the pages without checks of their own.
 */
#include "render/Font.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Shared/WindowsCompat/WinGDI.h"
#include "Shared/WindowsCompat/WinStrings.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/FileSysBase.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(Font, "font");

namespace {

constexpr Windows::INT kLogPixelsY = 90;
constexpr Windows::BYTE kAntialiasedQuality = 4;
constexpr Windows::BYTE kPitchAndFamily = 0x12;
constexpr Windows::UINT kDrawTextBottom = 8;
constexpr int32_t kBoldWeight = 700;

} // namespace

// The arrays start empty with room for 10 elements, as every DCArray does.
Font::Font() = default;

Font::~Font() = default;

bool Font::IsValid() const {
    // GetGlyph indexes the table with any byte value, so a shorter table would be read past its
    // end.
    if (mGlyphInfo.mSize != kGlyphCount)
        return false;
    for (int32_t i = 0; i < mGlyphInfo.mSize; ++i) {
        const int32_t page = mGlyphInfo.mpStorage[i].mTexturePage;
        if (page < 0 || page >= mTexturePages.mSize)
            return false;
    }
    return true;
}

float Font::GlyphWidth(uint8_t character) const {
    const GlyphInfo &glyph = GetGlyph(character);
    // The box holds fractions, so the page's size turns it back to pixels: 0 to 0.03125 on a page
    // 512 wide is 16 pixels.
    return (glyph.mGlyph.right - glyph.mGlyph.left) *
           static_cast<float>(mTexturePages.mpStorage[glyph.mTexturePage].mWidth);
}

float Font::GlyphHeight(uint8_t character) const {
    const GlyphInfo &glyph = GetGlyph(character);
    return (glyph.mGlyph.bottom - glyph.mGlyph.top) *
           static_cast<float>(mTexturePages.mpStorage[glyph.mTexturePage].mHeight);
}

// With every extent 10 by 16 on a 512 page, the first box is 0..11 by 0..17 and the next starts at
// x 12. Box 42 would end at 515, past 511, so it opens a row at y 18. The 256 boxes then take
// seven rows, the last at y 108, and the answer is 126.
int32_t Font::PackGlyphs(const Windows::SIZE (&extents)[kGlyphCount], int32_t pageWidth) {
    int32_t x = 0, y = 0, pageHeight = 0;
    for (int32_t c = 0; c < kGlyphCount; ++c) {
        const int32_t cx = extents[c].cx, cy = extents[c].cy;
        int32_t left = x, right = x + cx + 1;
        if (right > pageWidth - 1) {
            // The row is full: the character opens the next one, which its own height advances to.
            left = 0;
            right = cx + 1;
            y = y + cy + 2;
        }
        const int32_t top = y, bottom = y + cy + 1;
        pageHeight = y + cy + 2;
        x = right + 1;
        GlyphInfo &glyph = mGlyphInfo.Push_Back();
        glyph.mTexturePage = 0;
        glyph.mGlyph = TRect<float>(static_cast<float>(left), static_cast<float>(right),
                                    static_cast<float>(top), static_cast<float>(bottom));
        // Only ever raised, so the line height covers every box appended so far.
        mHeight = std::max(mHeight, static_cast<float>(bottom - top));
    }
    return pageHeight;
}

void Font::NormaliseGlyphs() {
    // Without a page, or with one of no size, the boxes stay in pixels rather than being divided
    // by zero.
    if (mTexturePages.mSize < 1)
        return;
    const D3DTexture &page = mTexturePages.mpStorage[0];
    const float width = static_cast<float>(page.mWidth), height = static_cast<float>(page.mHeight);
    if (width <= 0.0f || height <= 0.0f)
        return;
    for (int32_t i = 0; i < mGlyphInfo.mSize; ++i) {
        GlyphInfo &glyph = mGlyphInfo.mpStorage[i];
        // Only page 0's size is at hand, so boxes on other pages are left alone. The division is
        // not repeatable: a second call would shrink the boxes on page 0 again.
        if (glyph.mTexturePage != 0)
            continue;
        glyph.mGlyph.left /= width;
        glyph.mGlyph.right /= width;
        glyph.mGlyph.top /= height;
        glyph.mGlyph.bottom /= height;
    }
}

void Font::CreateFromSystemFont(const String &face, int32_t pointSize, int32_t weight) {
    char name[512];
    // A face "Sans" of size 12 is named "Sans_12", or "Sans_12_bold" at weight 700. A name too
    // long for the buffer is cut, still terminated.
    std::snprintf(name, sizeof name, weight == kBoldWeight ? "%s_%d_bold" : "%s_%d", face.c_str(), pointSize);
    mName = name;

    Windows::LOGFONTA logical{};
    logical.lfHeight = pointSize * 10;
    logical.lfWeight = weight;
    logical.lfQuality = kAntialiasedQuality;
    logical.lfPitchAndFamily = kPitchAndFamily;
    Windows::lstrcpyn(logical.lfFaceName, face.c_str(), static_cast<Windows::INT>(sizeof logical.lfFaceName));
    // Ends the name whatever the copy did with a face longer than the field.
    logical.lfFaceName[sizeof logical.lfFaceName - 1] = '\0';

    Windows::HDC screen = Windows::GetDC(nullptr);
    // Points become device pixels: at 96 pixels per inch, size 12 gives 96 * 120 / 720 = 16. This
    // point and the origin are both mapped to logical units and subtracted, so that an offset of
    // the origin drops out.
    Windows::POINT point{0,
                         Windows::MulDiv(Windows::GetDeviceCaps(screen, kLogPixelsY), pointSize * 10, 720)};
    Windows::DPtoLP(screen, &point, 1);
    Windows::POINT origin{0, 0};
    Windows::DPtoLP(screen, &origin, 1);
    // A negative height asks GDI for a character height, where a positive one would mean the whole
    // cell.
    logical.lfHeight = -std::abs(point.y - origin.y);
    Windows::ReleaseDC(nullptr, screen);

    Windows::HFONT font = Windows::CreateFontIndirect(&logical);
    Windows::HDC memory = Windows::CreateCompatibleDC(nullptr);
    Windows::SelectObject(memory, font);
    // White text on black makes each colour byte of a pixel the glyph's coverage, which is what
    // FillTexturePage takes from the red byte.
    Windows::SetBkColor(memory, 0);
    Windows::SetTextColor(memory, 0xFFFFFF);
    Windows::HBITMAP bitmap = Windows::CreateBitmap(kPageSide, kPageSide, 1, 32, nullptr);
    Windows::SelectObject(memory, bitmap);

    Windows::SIZE extents[kGlyphCount];
    for (int32_t c = 0; c < kGlyphCount; ++c) {
        const char character = static_cast<char>(c);
        // Zeroed first, so a character that cannot be measured still gets a box, one pixel by one.
        extents[c] = Windows::SIZE{0, 0};
        Windows::GetTextExtentPoint32(memory, &character, 1, &extents[c]);
    }
    // PackGlyphs appends to the table, so the boxes of this call begin here.
    const int32_t first = mGlyphInfo.mSize;
    const int32_t pageHeight = PackGlyphs(extents);
    for (int32_t c = 0; c < kGlyphCount; ++c) {
        const TRect<float> &box = mGlyphInfo.mpStorage[first + c].mGlyph;
        Windows::RECT rect{static_cast<Windows::LONG>(box.left), static_cast<Windows::LONG>(box.top),
                           static_cast<Windows::LONG>(box.right), static_cast<Windows::LONG>(box.bottom)};
        const char character = static_cast<char>(c);
        Windows::DrawText(memory, &character, 1, &rect, kDrawTextBottom);
    }

    mTexturePages.Resize(1);
    mTexturePages.Push_Back();
    BuildTexturePage(bitmap, mTexturePages.mSize - 1, pageHeight);
    NormaliseGlyphs();

    if (bitmap)
        Windows::DeleteObject(bitmap);
    if (memory)
        Windows::DeleteDC(memory);
    if (font)
        Windows::DeleteObject(font);
}

bool Font::FillTexturePage(int32_t page, const uint8_t *bits, int32_t bytesPerRow, int32_t rows,
                           int32_t height, int32_t width) {
    if (page < 0 || page >= mTexturePages.mSize || height < 1 || width < 1)
        return false;
    D3DTexture &texture = mTexturePages.mpStorage[page];
    char name[600];
    std::snprintf(name, sizeof name, "%s (%d).d3dtx", mName.c_str(), page);
    texture.mName = name;
    if (!texture.Create(width, height, false, false))
        return false;
    // The bitmap's rows hold four bytes per pixel (blue, green, red, fourth); its red byte is the
    // glyph's coverage and becomes every byte of the texel. Without pixels there is nothing to copy.
    const int32_t copyRows = bits && bytesPerRow / 4 >= width ? std::min(rows, height) : 0;
    // A source row narrower than the page gives no rows at all, which keeps the read below inside
    // its row: a page 512 wide needs 2048 bytes per row. The page is still compressed and reported
    // as made.
    if (copyRows > 0) {
        int32_t pitch = 0;
        if (uint8_t *texels = texture.Lock(pitch)) {
            for (int32_t r = 0; r < copyRows; ++r) {
                const uint8_t *source = bits + static_cast<size_t>(r) * bytesPerRow;
                // Source and texture each step by their own row length, as the locked texture's
                // pitch need not be four times its width.
                uint8_t *target = texels + static_cast<size_t>(r) * pitch;
                for (int32_t x = 0; x < width; ++x)
                    std::memset(target + x * 4, source[x * 4 + 2], 4);
            }
            texture.Unlock();
        }
    }
    texture.Compress();
    return true;
}

void Font::BuildTexturePage(Windows::HBITMAP bitmap, int32_t page, int32_t height) {
    Windows::BITMAP description{};
    std::vector<uint8_t> bits;
    // The limits hold the buffer to 2048 * 512 bytes, one mebibyte, whatever size the bitmap
    // reports. When they are not met, or the pixels cannot be fetched, bits stays empty and the
    // page is made without content.
    if (Windows::GetObject(bitmap, static_cast<Windows::INT>(sizeof description), &description) != 0 &&
        description.bmWidthBytes > 0 && description.bmHeight > 0 && description.bmHeight <= kPageSide &&
        description.bmWidthBytes <= kPageSide * 4) {
        bits.resize(static_cast<size_t>(description.bmWidthBytes) *
                    static_cast<size_t>(description.bmHeight));
        if (Windows::GetBitmapBits(bitmap, static_cast<Windows::LONG>(bits.size()), bits.data()) == 0)
            bits.clear();
    }
    if (!FillTexturePage(page, bits.empty() ? nullptr : bits.data(), description.bmWidthBytes,
                         bits.empty() ? 0 : description.bmHeight, height))
        return;

    // Each page is exported under its own name into the fonts folder; the file system's working
    // directory and the process's current folder are given back afterwards.
    if (!gpFileSys)
        return;
    std::error_code error;
    // When this fails, error stays set and the process's folder is not put back at the end, as
    // there is no known path to return to.
    const std::filesystem::path processFolder = std::filesystem::current_path(error);
    FileSys_Directory *previous = gpFileSys->mpWorkingDirectory;
    if (!gpFileSys->ChangeDirectory(".\\Fonts\\")) {
        if (ConsoleBase *console = ConsoleFor("Render"))
            *console << "BuildTexturePage: no folder \".\\Fonts\\\" to export \""
                     << mTexturePages.mpStorage[page].mName << "\" into.\n";
        return;
    }
    // A copy is renamed, so the page itself keeps its ".d3dtx" name.
    String exportName = mTexturePages.mpStorage[page].mName;
    String::SetExtension(exportName, "dds");
    mTexturePages.mpStorage[page].Export(exportName.c_str());
    // With no earlier directory to go back to, or when going back fails, the pointer alone is
    // restored.
    if (!previous || !gpFileSys->SetWorkingDirectory(previous))
        gpFileSys->mpWorkingDirectory = previous;
    if (!error)
        std::filesystem::current_path(processFolder, error);
}

MetaClassDescription *Font::GlyphInfo::InternalGetMetaClassDescription() {
    using G = GlyphInfo;
    return MetaHelpers::Register<G>([](MetaClassDescription &description) {
        // Static, so the member records outlive this call.
        static MetaHelpers::MemberStorage<int32_t> page;
        static MetaHelpers::MemberStorage<TRect<float>> glyph;
        MetaHelpers::AddMember(description, page, "mTexturePage",
                               MetaHelpers::MemberOffset<G>(&G::mTexturePage));
        MetaHelpers::AddMember(description, glyph, "mGlyph", MetaHelpers::MemberOffset<G>(&G::mGlyph));
    });
}

MetaClassDescription *Font::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Font>([](MetaClassDescription &description) {
        description.mpExt = "font";
        description.mpDescription = "Font File";
        static MetaOperationDescription serialize;
        // Puts the font's own serialiser in place, so that the glyph check runs when a font is
        // read through this description.
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize,
                                      &Font::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<d_bool> filtered;
        static MetaHelpers::MemberStorage<float> height;
        static MetaHelpers::MemberStorage<DCArray<GlyphInfo>> glyphs;
        static MetaHelpers::MemberStorage<DCArray<D3DTexture>> pages;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<Font>(&Font::mName));
        MetaHelpers::AddMember(description, filtered, "mbFiltered",
                               MetaHelpers::MemberOffset<Font>(&Font::mbFiltered));
        MetaHelpers::AddMember(description, height, "mHeight",
                               MetaHelpers::MemberOffset<Font>(&Font::mHeight));
        MetaHelpers::AddMember(description, glyphs, "mGlyphInfo",
                               MetaHelpers::MemberOffset<Font>(&Font::mGlyphInfo));
        MetaHelpers::AddMember(description, pages, "mTexturePages",
                               MetaHelpers::MemberOffset<Font>(&Font::mTexturePages));
    });
}

void Font::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                   const MetaMemberDescription *pMember, void *pArgs) {
    auto *font = static_cast<Font *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!font || !stream)
        return;
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    // The check comes after the members are in, and only on reading. A stream that has failed
    // already is left alone, so its first error is the one that stands.
    if (stream->mMode == MetaStream::eMode_Read && !stream->HasFailed() && !font->IsValid())
        stream->Fail(font->mGlyphInfo.mSize != kGlyphCount
                         ? "Font: the glyph table does not hold 256 glyphs"
                         : "Font: a glyph names a page the font does not have");
    // Runs in either mode, and only after the members have been handled, so it changes the pages
    // in memory and not what was just streamed.
    for (int32_t i = 0; i < font->mTexturePages.mSize; ++i) {
        D3DTexture &page = font->mTexturePages.mpStorage[i];
        if (page.mbIsMipMapped) {
            page.mbIsMipMapped = d_bool(false);
            page.mbIsFiltered = d_bool(false);
        }
    }
}
