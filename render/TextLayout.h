#pragma once
// The layout of a text object's string in its font: widths of words and lines, line breaks at
// line-break characters and (with word wrap) before words that would pass the width, the grouping
// of lines into pages, the page to show now, and the geometry the text object draws: one textured
// quad per visible glyph of the page and, with the background on, a bevelled panel around it.
// Lengths are pixels of the font's pages, x to the right and y upward, around the text's anchor.
// The text object owns one layout, fills its fields from its keys and draws its buffers.
#include <cstdint>

#include "core/DCArray.h"
#include "core/String.h"
#include "render/D3DIndexBuffer.h"
#include "render/D3DVertexBuffer.h"
#include "resource/Handle.h"

class DialogResource;
class Font;
class PlaybackController;

class TextLayout {
public:
    // Bits of mFlags.
    enum : int32_t {
        eAlign_Left = 0x1,
        eAlign_Center = 0x2,
        eAlign_Right = 0x4,
        eAlign_Top = 0x8,
        eAlign_Bottom = 0x20,
        eFlag_Background = 0x80,
        eFlag_WordWrap = 0x100,
    };

    static constexpr int32_t kIndexFormat = 101; // D3DFMT_INDEX16
    // The most characters one page draws: their four vertices each must fit 16-bit indices.
    static constexpr int32_t kMaxPageCharacters = 16384;

    TextLayout() = default;
    TextLayout(const TextLayout &) = delete;
    TextLayout &operator=(const TextLayout &) = delete;

    float WordWidth(int32_t start) const;
    float LineWidth(int32_t start) const;
    float LineOffsetX(int32_t start) const;
    float TextHeight() const;
    float VerticalOffset() const;
    // Rebuilds the page-start table: the first character of every page, then the text's length.
    // With word wrap and no usable font it stays empty (no pages).
    void BuildPages();
    // The number of pages; the table is built only when it is empty.
    int32_t GetNumPages();
    // The page to show now: the current page field, or the share of the bound controller's time
    // in its length; -1 before the controller's start.
    int32_t GetCurrentPage();
    // Rebuilds the glyph and background buffers for the page to show. A page that does not exist
    // (no page, or one past the last) draws nothing.
    void BuildGeometry();

    // The font in use; null draws and measures nothing.
    const Font *mpFont = nullptr;
    String mText;
    int32_t mFlags = 0;
    float mKerning = 1.0f;
    float mWidth = 0.0f;
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
    float mExtrudeX = 0.0f;
    float mExtrudeY = 0.0f;
    int32_t mMaxLines = 0;
    DCArray<int32_t> mPageStarts;
    int32_t mCurrentPage = 0;
    PlaybackController *mpController = nullptr;
    // The dialog text that replaces mText at each rebuild when it is set and found.
    Handle<DialogResource> mhDialog;
    String mDialogTextName;
    bool mbLayoutDirty = true;

    D3DIndexBuffer mGlyphIndices;
    D3DVertexBuffer mGlyphPositions;
    D3DVertexBuffer mGlyphTexCoords;
    D3DIndexBuffer mBackgroundIndices;
    D3DVertexBuffer mBackgroundPositions;
    D3DVertexBuffer mBackgroundTexCoords;
    // The glyph quads the last rebuild wrote; the drawing caps its count with it.
    int32_t mGlyphQuadCount = 0;
    // The box of the drawn glyphs (it always holds the origin) grown to the minimum size.
    float mMinX = 0.0f, mMaxX = 0.0f, mMinY = 0.0f, mMaxY = 0.0f;

private:
    bool HasFont() const;
    float GlyphWidth(uint8_t character) const;
    float GlyphHeight(uint8_t character) const;
    float MeasuredWidth(uint8_t character) const;
    float LineHeight() const;
    // Walks the text as the page table does and calls onBreak with the index after each line break.
    template <class OnBreak> void WalkLineBreaks(OnBreak onBreak) const;
    void ReplaceTextFromDialog();
    void BuildBackground();
};
