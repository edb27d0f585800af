/*
 * Turns a string into glyph quads in two walks that must agree: one over the whole text finds the
 * line breaks and fills the page table, the other places the characters of a single page.
 * BuildGeometry drives a rebuild: it fetches the dialog text, rebuilds the table, picks the page,
 * writes the glyph buffers and last the panel, which needs the box the glyphs left. Both walks
 * test a break by measuring the coming word, so a change to one test belongs in the other too. The
 * page queries build the table only when it is empty, so after a text change it stays old until
 * the next rebuild.
 */
#include "render/TextLayout.h"

#include <algorithm>
#include <cstring>

#include "chore/PlaybackController.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogText.h"
#include "dialog/LineTextProcessing.h"
#include "render/Font.h"

namespace {

// The characters at which word wrap may end a line. Line-break characters belong here too, so one
// that also meets the wrap test still makes a single break.
bool IsWhiteSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsLineBreak(uint8_t c) {
    return c == '\n' || c == '\r';
}

// Handed to the vertex buffer by address with its size as the stride, so the three floats must
// stay in this layout.
struct Position {
    float x, y, z;
};

struct TexCoord {
    float u, v;
};

} // namespace

// A font whose glyph table is not full counts as no font. The glyph measures below use mpFont
// unchecked, so their callers test this first.
bool TextLayout::HasFont() const {
    return mpFont && mpFont->mGlyphInfo.mSize == Font::kGlyphCount;
}

// A glyph whose texture page is not one of the font's pages measures zero and so takes no room in
// the line.
float TextLayout::GlyphWidth(uint8_t character) const {
    const Font::GlyphInfo &glyph = mpFont->GetGlyph(character);
    if (glyph.mTexturePage < 0 || glyph.mTexturePage >= mpFont->mTexturePages.mSize)
        return 0.0f;
    return mpFont->GlyphWidth(character);
}

float TextLayout::GlyphHeight(uint8_t character) const {
    const Font::GlyphInfo &glyph = mpFont->GetGlyph(character);
    if (glyph.mTexturePage < 0 || glyph.mTexturePage >= mpFont->mTexturePages.mSize)
        return 0.0f;
    return mpFont->GlyphHeight(character);
}

// A tab counts as two of its glyph widths; kerning is a factor on the advance, not an added
// distance.
float TextLayout::MeasuredWidth(uint8_t character) const {
    const float width = GlyphWidth(character);
    return (character == '\t' ? width * 2.0f : width) * mKerning;
}

float TextLayout::LineHeight() const {
    return mpFont ? mpFont->mHeight : 0.0f;
}

// Measures from start to the end of the next word, with the spaces before it included: for "  ab
// c" that is both spaces plus "ab". A tab or line break ends it at once, so a start on one of them
// gives 0.
float TextLayout::WordWidth(int32_t start) const {
    const int32_t length = static_cast<int32_t>(mText.size());
    if (start < 0 || start >= length || !HasFont())
        return 0.0f;
    float sum = 0.0f;
    bool inWord = false;
    for (int32_t i = start; i < length; ++i) {
        const uint8_t c = static_cast<uint8_t>(mText[i]);
        if (c == '\t' || IsLineBreak(c))
            break;
        if (c == ' ') {
            if (inWord)
                break;
        } else {
            inWord = true;
        }
        sum += GlyphWidth(c) * mKerning;
    }
    return sum;
}

// Sums the line from start up to its break. The character that breaks the line is left out, so a
// space swallowed by wrapping does not shift centred or right-aligned lines.
float TextLayout::LineWidth(int32_t start) const {
    const int32_t length = static_cast<int32_t>(mText.size());
    if (start < 0 || start >= length || !HasFont())
        return 0.0f;
    const bool wrap = (mFlags & eFlag_WordWrap) != 0;
    float sum = 0.0f;
    for (int32_t i = start; i < length; ++i) {
        const uint8_t c = static_cast<uint8_t>(mText[i]);
        // The current whitespace is not yet in the sum: with 80 used, a next word of 30 and a
        // width of 100, the line ends here.
        if (wrap && IsWhiteSpace(c) && WordWidth(i + 1) + sum > mWidth)
            break;
        if (IsLineBreak(c))
            break;
        sum += MeasuredWidth(c);
    }
    return sum;
}

// Centred lines start half their width left of the anchor and right-aligned ones a full width
// left, so each line needs its own call.
float TextLayout::LineOffsetX(int32_t start) const {
    if (mFlags & eAlign_Left)
        return 0.0f;
    const float width = LineWidth(start);
    return (mFlags & eAlign_Center) ? -width / 2.0f : -width;
}

// With word wrap the caller must have checked HasFont, because every character is then measured.
// Without wrap the sum is unused and only line-break characters count. The index given to onBreak
// is where the next line starts, past the whitespace that was used up by the break.
template <class OnBreak> void TextLayout::WalkLineBreaks(OnBreak onBreak) const {
    const bool wrap = (mFlags & eFlag_WordWrap) != 0;
    const int32_t length = static_cast<int32_t>(mText.size());
    float sum = 0.0f;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = static_cast<uint8_t>(mText[i]);
        const int32_t after = i + 1;
        bool lineBreak;
        if (wrap && IsWhiteSpace(c) && WordWidth(after) + sum > mWidth) {
            lineBreak = true;
        } else {
            if (wrap)
                sum += MeasuredWidth(c);
            lineBreak = IsLineBreak(c);
        }
        if (lineBreak) {
            onBreak(after);
            sum = 0.0f;
        }
    }
}

// Gives the text's height less two lines, a value that suits VerticalOffset: 3 lines of height 10
// give 10, and a single line gives -10. The count starts at 1 because the last line has no break
// after it, and a positive mMaxLines caps it to one page.
float TextLayout::TextHeight() const {
    int32_t lines = 1;
    if (!(mFlags & eFlag_WordWrap) || HasFont())
        WalkLineBreaks([&lines](int32_t) { ++lines; });
    if (mMaxLines > 0)
        lines = std::min(lines, mMaxLines);
    return static_cast<float>(lines - 2) * LineHeight();
}

// Returns y for the bottom edge of the first line's glyphs. With 3 lines of height 10, top
// alignment gives -10, so the text hangs below the anchor; bottom gives 20, which puts the last
// line at 0; otherwise 5 is returned, and the block spans 15 to -15.
float TextLayout::VerticalOffset() const {
    if (mFlags & eAlign_Top)
        return -LineHeight();
    if (mFlags & eAlign_Bottom)
        return TextHeight() + LineHeight();
    return TextHeight() / 2.0f;
}

void TextLayout::BuildPages() {
    mPageStarts.Resize(-mPageStarts.mCapacity);
    // Word wrap measures every character: without the font's glyphs there is no layout at all.
    if ((mFlags & eFlag_WordWrap) && !HasFont())
        return;
    mPageStarts.Push_Back(0);
    int32_t lines = 0;
    WalkLineBreaks([&](int32_t after) {
        // With mMaxLines 2, "ab\ncd\nef" breaks at 3 and 6 and gives the table 0, 6, 8, which is
        // two pages. With mMaxLines 0 the count never matches and the whole text is one page.
        if (++lines == mMaxLines) {
            mPageStarts.Push_Back(after);
            lines = 0;
        }
    });
    // The closing entry lets page n be read as the span from entry n to entry n + 1. Empty text
    // gives 0, 0, one page without characters, which a background can still be drawn for.
    mPageStarts.Push_Back(static_cast<int32_t>(mText.size()));
}

int32_t TextLayout::GetNumPages() {
    if (mPageStarts.mSize == 0)
        BuildPages();
    return std::max(mPageStarts.mSize - 1, 0);
}

// Without a controller the field is returned unchecked, so BuildGeometry tests it against the
// table. With one, pages share the controller's length in proportion to their characters.
int32_t TextLayout::GetCurrentPage() {
    if (!mpController)
        return mCurrentPage;
    if (mPageStarts.mSize == 0)
        BuildPages();
    const int32_t entries = mPageStarts.mSize;
    const int32_t length = static_cast<int32_t>(mText.size());
    if (entries < 2 || length == 0)
        return 0;
    const float time = mpController->GetTime();
    const float controllerLength = mpController->GetLength();
    // A controller of no length counts as finished, or as not started when its time is negative,
    // which avoids dividing by zero.
    const float share = controllerLength > 0.0f ? time / controllerLength : time < 0.0f ? -1.0f : 1.0f;
    const float total = static_cast<float>(length);
    if (share < static_cast<float>(mPageStarts.mpStorage[0]) / total)
        return -1;
    // Finds the first entry that lies beyond the share. With the table 0, 6, 8, a share of 0.8
    // passes 6/8 but not 8/8, so page 1 is shown. A share of 1 or more passes them all, and the
    // minimum below holds it on the last page.
    int32_t i = 1;
    while (i < entries && static_cast<float>(mPageStarts.mpStorage[i]) / total <= share)
        ++i;
    return std::min(i - 1, entries - 2);
}

// If any lookup fails, mText keeps its present value. The director's comments are stripped before
// the text is stored, so they are neither measured nor paged.
void TextLayout::ReplaceTextFromDialog() {
    if (mhDialog.IsEmpty())
        return;
    DialogResource *dialog = mhDialog.GetObject();
    if (!dialog)
        return;
    Ptr<DialogText> text = dialog->FindText(mDialogTextName);
    if (!text)
        return;
    String replaced = text->mLangResProxy.GetText();
    StripDirectorsComments(replaced);
    mText = replaced;
}

void TextLayout::BuildGeometry() {
    mbLayoutDirty = false;
    // The text has to be in place before paging, since the table holds indices into it, and the
    // page choice below reads that table.
    ReplaceTextFromDialog();
    BuildPages();
    const bool background = (mFlags & eFlag_Background) != 0;
    if (mText.empty() && !background) {
        mGlyphQuadCount = 0;
        return;
    }
    const int32_t page = GetCurrentPage();
    if (page < 0 || page + 1 >= mPageStarts.mSize) {
        // No page to show (before the controller's start, or a page the text no longer has).
        mGlyphQuadCount = 0;
        return;
    }
    const int32_t start = mPageStarts.mpStorage[page];
    // 16384 characters of four vertices end at vertex 65535, the highest a 16-bit index can name.
    const int32_t count = std::min(mPageStarts.mpStorage[page + 1] - start, kMaxPageCharacters);

    mGlyphIndices.Create(6 * count, kIndexFormat);
    mGlyphPositions.Create(4 * count, static_cast<int32_t>(sizeof(Position)),
                           D3DVertexBuffer::eType_Position);
    mGlyphTexCoords.Create(4 * count, static_cast<int32_t>(sizeof(TexCoord)),
                           D3DVertexBuffer::eType_TexCoord);
    // HasFont is part of this condition because the loop reads glyphs directly. When it fails the
    // loop is skipped, the quad count becomes 0 and a background is still built.
    const bool locked = count > 0 && HasFont() && mGlyphIndices.Lock(false) && mGlyphPositions.Lock(false) &&
                        mGlyphTexCoords.Lock(false);

    const bool wrap = (mFlags & eFlag_WordWrap) != 0;
    const bool centre = (mFlags & eAlign_Center) != 0;
    const float height = LineHeight();
    float x = LineOffsetX(start), y = VerticalOffset();
    mMinX = mMaxX = mMinY = mMaxY = 0.0f;
    int32_t written = 0;
    for (int32_t i = 0; locked && i < count; ++i) {
        const uint8_t c = static_cast<uint8_t>(mText[start + i]);
        const int32_t after = start + i + 1;
        const float glyphWidth = GlyphWidth(c), glyphHeight = GlyphHeight(c);
        bool lineBreak = false;
        bool draw = false;
        // Here x is a position, not a width used. A centred line ends at x equal to half its
        // width, so 2x is its full width there; a right-aligned one ends at 0, so a word that
        // reaches past 0 belongs to the next line.
        if (wrap && IsWhiteSpace(c) &&
            (centre ? 2.0f * x : x) + WordWidth(after) >
                (!centre && (mFlags & eAlign_Right) ? 0.0f : mWidth)) {
            lineBreak = true;
        } else if (c == '\t') {
            x += 2.0f * glyphWidth;
        } else if (IsLineBreak(c)) {
            lineBreak = true;
        } else {
            draw = true;
        }
        if (lineBreak) {
            // The next line is measured anew because its start depends on its own width; y falls
            // since it points upward.
            x = LineOffsetX(after);
            y -= height;
            continue;
        }
        if (!draw)
            continue;
        const Font::GlyphInfo &glyph = mpFont->GetGlyph(c);
        // Corners run top left, bottom left, bottom right, top right. The texture coordinates use
        // the same order, and the two triangles share the diagonal from 0 to 2.
        const Position positions[4] = {{x, y + glyphHeight, 1.0f},
                                       {x, y, 1.0f},
                                       {x + glyphWidth, y, 1.0f},
                                       {x + glyphWidth, y + glyphHeight, 1.0f}};
        const TexCoord coords[4] = {{glyph.mGlyph.left, glyph.mGlyph.top},
                                    {glyph.mGlyph.left, glyph.mGlyph.bottom},
                                    {glyph.mGlyph.right, glyph.mGlyph.bottom},
                                    {glyph.mGlyph.right, glyph.mGlyph.top}};
        for (int32_t v = 0; v < 4; ++v) {
            // Vertices are placed by character and indices packed by quad. In "a\nb" the b uses
            // vertices 8 to 11 but indices 6 to 11; the break's vertices stay unwritten and no
            // index names them.
            mGlyphPositions.SetVertex(4 * i + v, &positions[v]);
            mGlyphTexCoords.SetVertex(4 * i + v, &coords[v]);
        }
        const int32_t quad[6] = {0, 1, 2, 2, 3, 0};
        for (int32_t k = 0; k < 6; ++k)
            mGlyphIndices.SetIndex(written + k, 4 * i + quad[k]);
        written += 6;
        mMinX = std::min(mMinX, x);
        x += glyphWidth * mKerning;
        mMaxX = std::max(mMaxX, x);
        mMinY = std::min(mMinY, y);
        mMaxY = std::max(mMaxY, y + glyphHeight);
    }
    if (locked) {
        mGlyphIndices.Unlock();
        mGlyphPositions.Unlock();
        mGlyphTexCoords.Unlock();
    }
    mGlyphQuadCount = written / 6;
    if (count < 1)
        mMinX = mMaxX = mMinY = mMaxY = 0.0f;
    if (background)
        BuildBackground();
}

void TextLayout::BuildBackground() {
    // Widens the box the way the text is aligned: to the right, to both sides of the anchor, or to
    // the left with the right edge kept.
    if (mMinWidth > mMaxX - mMinX) {
        if (mFlags & eAlign_Left) {
            mMaxX = mMinWidth;
        } else if (mFlags & eAlign_Center) {
            mMinX = -mMinWidth / 2.0f;
            mMaxX = mMinWidth / 2.0f;
        } else {
            mMinX = mMaxX - mMinWidth;
        }
    }
    if (mMinHeight > mMaxY - mMinY) {
        // The missing height is split evenly: a box from 0 to 20 with a minimum of 30 becomes -5
        // to 25.
        const float grow = (mMinHeight - (mMaxY - mMinY)) / 2.0f;
        mMinY -= grow;
        mMaxY += grow;
    }
    const float ex = mExtrudeX, ey = mExtrudeY;
    const Position positions[12] = {
        {mMinX - ex, mMaxY, 1.0f}, {mMinX - ex, mMinY, 1.0f}, {mMinX, mMaxY + ey, 1.0f},
        {mMinX, mMaxY, 1.0f},      {mMinX, mMinY, 1.0f},      {mMinX, mMinY - ey, 1.0f},
        {mMaxX, mMaxY + ey, 1.0f}, {mMaxX, mMaxY, 1.0f},      {mMaxX, mMinY, 1.0f},
        {mMaxX, mMinY - ey, 1.0f}, {mMaxX + ex, mMaxY, 1.0f}, {mMaxX + ex, mMinY, 1.0f}};
    // Fourteen triangles over the 12 points: two each for the centre and the four side bands, and
    // one for each corner, which cuts the corners off slantwise.
    static constexpr int32_t kTriangles[42] = {0,  1,  3, 3, 1, 4, 2, 3, 6, 6, 3,  7,  7,  3,
                                               4,  7,  4, 8, 8, 4, 5, 8, 5, 9, 7,  8,  10, 8,
                                               11, 10, 2, 0, 3, 4, 1, 5, 6, 7, 10, 11, 8,  9};
    mBackgroundPositions.Create(12, static_cast<int32_t>(sizeof(Position)), D3DVertexBuffer::eType_Position);
    mBackgroundTexCoords.Create(12, static_cast<int32_t>(sizeof(TexCoord)), D3DVertexBuffer::eType_TexCoord);
    if (mBackgroundPositions.Lock(false) && mBackgroundTexCoords.Lock(false)) {
        const TexCoord origin{0.0f, 0.0f};
        for (int32_t v = 0; v < 12; ++v) {
            mBackgroundPositions.SetVertex(v, &positions[v]);
            mBackgroundTexCoords.SetVertex(v, &origin);
        }
    }
    mBackgroundPositions.Unlock();
    mBackgroundTexCoords.Unlock();
    mBackgroundIndices.Create(42, kIndexFormat);
    if (mBackgroundIndices.Lock(false))
        for (int32_t k = 0; k < 42; ++k)
            mBackgroundIndices.SetIndex(k, kTriangles[k]);
    mBackgroundIndices.Unlock();
}
