// Text layout: word and line widths, line breaks and pages, the page a controller shows, the glyph
// quads and the bevelled background panel, and the layouts that have nothing to show.
#include "chore/PlaybackController.h"
#include "dialog/DialogResource.h"
#include "dialog/DialogText.h"
#include "dialog/LanguageDatabase.h"
#include "dialog/LanguageResource.h"
#include "render/Font.h"
#include "render/TextLayout.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceCaches.h"
#include "tests/render/TextureTestSupport.h"

namespace {

class TextLayoutTest : public TextureFixture {
protected:
    static constexpr float kLineHeight = 16.0f;

    // Every glyph 10 pixels wide and 10 high on a 100 x 20 page; lines 16 apart.
    TextLayoutTest() {
        D3DTexture &page = font.mTexturePages.Push_Back();
        page.mWidth = 100;
        page.mHeight = 20;
        // Glyph rectangles are fractions of the page: 0.1 × 100 and 0.5 × 20 both give 10 pixels.
        // With one size for every character, a width expected below is simply ten times the number
        // of glyphs, unless a tab or kerning is involved.
        for (int32_t c = 0; c < Font::kGlyphCount; ++c)
            font.mGlyphInfo.Push_Back().mGlyph = TRect<float>(0.0f, 0.1f, 0.0f, 0.5f);
        font.mHeight = kLineHeight;
        // The layout only points at the font. The font is declared first, so it is destroyed after
        // the layout.
        layout.mpFont = &font;
    }

    // The page starts end with one extra entry, the length of the text, so there is one page fewer
    // than entries: {0, 3, 5} means two pages.
    std::vector<int32_t> Pages() const {
        return std::vector<int32_t>(layout.mPageStarts.mpStorage,
                                    layout.mPageStarts.mpStorage + layout.mPageStarts.mSize);
    }

    // Vertex index of a vertex buffer, as (x, y).
    static std::pair<float, float> Vertex(D3DVertexBuffer &buffer, int32_t index) {
        EXPECT_TRUE(buffer.Lock(true));
        float xyz[3] = {};
        // A position is three floats, 12 bytes; z is read but dropped, as the text lies in a
        // plane.
        std::memcpy(xyz, buffer.mpLockedData + index * 12, sizeof xyz);
        buffer.Unlock();
        return {xyz[0], xyz[1]};
    }

    Font font;
    TextLayout layout;
};

// The line break is character 2, so the second line starts at 3. While mMaxLines is unset both
// lines share one page; a maximum of 1 gives each line its own.
TEST_F(TextLayoutTest, LineBreaksMakePagesOfTheMaximumLines) {
    layout.mText = "ab\ncd";
    layout.BuildPages();
    EXPECT_EQ(Pages(), (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(layout.GetNumPages(), 1);
    layout.mMaxLines = 1;
    layout.BuildPages();
    EXPECT_EQ(Pages(), (std::vector<int32_t>{0, 3, 5}));
    EXPECT_EQ(layout.GetNumPages(), 2);
}

TEST_F(TextLayoutTest, WordWrapBreaksBeforeTheWordThatPassesTheWidth) {
    layout.mText = "aaaa bbbb cccc";
    layout.mFlags = TextLayout::eAlign_Left | TextLayout::eFlag_WordWrap;
    layout.mWidth = 100.0f;
    EXPECT_EQ(layout.WordWidth(0), 40.0f);
    // Index 4 is the space before the second word. A word is measured with its leading space, so
    // this gives 50, and the first line is 40 + 50 = 90. The third word would make it 140, past
    // the limit of 100.
    EXPECT_EQ(layout.WordWidth(4), 50.0f);
    EXPECT_EQ(layout.LineWidth(0), 90.0f);
    layout.BuildPages();
    EXPECT_EQ(Pages(), (std::vector<int32_t>{0, 14}));
    EXPECT_EQ(layout.LineWidth(10), 40.0f);
    layout.BuildGeometry();
    // The text has 14 characters, but the space at the break (index 9) gets no quad. Vertices are
    // still addressed by character: the third word starts at character 10, so its first quad
    // begins at vertex 40 even though one character before it is not drawn.
    EXPECT_EQ(layout.mGlyphQuadCount, 13);
    // The third word starts the second line at the left, one line lower.
    EXPECT_EQ(Vertex(layout.mGlyphPositions, 4 * 10 + 1), std::make_pair(0.0f, -kLineHeight));
}

TEST_F(TextLayoutTest, CentredLinesStartAtMinusHalfTheirWidthAndSitAroundTheMiddle) {
    layout.mText = "aaaaaaaaa";
    layout.mFlags = TextLayout::eAlign_Center;
    layout.BuildGeometry();
    // Nine glyphs are 90 wide, so the line starts at -45 and ends at 45. The single line is 16
    // high and is centred too, which puts its bottom at -8.
    EXPECT_EQ(layout.LineOffsetX(0), -45.0f);
    EXPECT_EQ(layout.mGlyphQuadCount, 9);
    // Vertex 1 of a quad is its lower left corner.
    EXPECT_EQ(Vertex(layout.mGlyphPositions, 1), std::make_pair(-45.0f, -kLineHeight / 2.0f));
    // Vertex 2 is the lower right corner; of the ninth glyph it marks the right end of the line.
    EXPECT_EQ(Vertex(layout.mGlyphPositions, 4 * 8 + 2), std::make_pair(45.0f, -kLineHeight / 2.0f));
    // Right alignment puts the whole width left of the origin. Top alignment hangs the block below
    // it, bottom alignment leaves the last line standing on it.
    layout.mFlags = TextLayout::eAlign_Right | TextLayout::eAlign_Top;
    EXPECT_EQ(layout.LineOffsetX(0), -90.0f);
    EXPECT_EQ(layout.VerticalOffset(), -kLineHeight);
    layout.mFlags = TextLayout::eAlign_Bottom;
    EXPECT_EQ(layout.VerticalOffset(), 0.0f);
}

TEST_F(TextLayoutTest, TabsMoveThePenTwiceTheirWidthButMeasureWithKerning) {
    layout.mText = "\ta";
    layout.mFlags = TextLayout::eAlign_Left;
    layout.mKerning = 2.0f;
    // With kerning 2 a glyph advances 12, and the measured 60 equals five such advances. The
    // geometry moves the pen by 20 for the same tab, twice the plain width of 10, so measured
    // width and drawn position have to be expected separately.
    EXPECT_EQ(layout.LineWidth(0), 60.0f);
    layout.BuildGeometry();
    // The tab has no quad of its own but keeps its slot, so the letter is found in slot 1, at
    // vertices 4 to 7.
    EXPECT_EQ(layout.mGlyphQuadCount, 1);
    EXPECT_EQ(Vertex(layout.mGlyphPositions, 4 + 1).first, 20.0f);
}

TEST_F(TextLayoutTest, TheEmptyCentredPanelIsTheMinimumBoxGrownByTheMargins) {
    layout.mText = "";
    layout.mFlags = TextLayout::eAlign_Center | TextLayout::eFlag_Background;
    layout.mMinWidth = 50.0f;
    layout.mMinHeight = 20.0f;
    layout.mExtrudeX = 2.0f;
    layout.mExtrudeY = 2.0f;
    layout.BuildGeometry();
    // The extents hold the box without margins: 50 wide gives -25 to 25, 20 high gives -10 to 10.
    // The margins of 2 appear only in the panel's vertices, as 27 and 12.
    EXPECT_EQ(layout.mMinX, -25.0f);
    EXPECT_EQ(layout.mMaxX, 25.0f);
    EXPECT_EQ(layout.mMinY, -10.0f);
    EXPECT_EQ(layout.mMaxY, 10.0f);
    // Starting the search at zero works because the panel surrounds the origin.
    float left = 0, right = 0, bottom = 0, top = 0;
    for (int32_t v = 0; v < 12; ++v) {
        const auto [x, y] = Vertex(layout.mBackgroundPositions, v);
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    EXPECT_EQ(left, -27.0f);
    EXPECT_EQ(right, 27.0f);
    EXPECT_EQ(bottom, -12.0f);
    EXPECT_EQ(top, 12.0f);
    ASSERT_TRUE(layout.mBackgroundIndices.Lock(true));
    EXPECT_EQ(layout.mBackgroundIndices.mNumIndicies, 42);
    EXPECT_EQ(layout.mBackgroundIndices.GetIndex(41), 9);
    layout.mBackgroundIndices.Unlock();
}

TEST_F(TextLayoutTest, AControllerChoosesThePageByItsShareOfTheLength) {
    PlaybackController controller;
    controller.SetLength(4.0f);
    layout.mText = "ab\ncd";
    layout.mMaxLines = 1;
    layout.mpController = &controller;
    // The page is the elapsed share times the two pages, rounded down: 3 / 4 × 2 = 1.5 gives page
    // 1, and 1 / 4 × 2 = 0.5 gives page 0. A time past the end stays on the last page, and a
    // negative time gives -1.
    const struct {
        float time;
        int32_t page;
    } times[] = {{3.0f, 1}, {1.0f, 0}, {8.0f, 1}, {-1.0f, -1}};
    for (const auto &t : times) {
        controller.mTime = t.time;
        EXPECT_EQ(layout.GetCurrentPage(), t.page) << t.time;
    }
    // Before the controller's start there is no page: nothing is drawn.
    layout.BuildGeometry();
    // The loop's last entry left the time at -1, which this build used.
    EXPECT_EQ(layout.mGlyphQuadCount, 0);
    // The controller is a local and dies before the fixture's layout, so the layout must let go of
    // it here.
    layout.mpController = nullptr;
}

TEST_F(TextLayoutTest, StalePagesAndWrapWithoutAFontBuildNothing) {
    layout.mText = "ab";
    layout.BuildGeometry();
    EXPECT_EQ(layout.mGlyphQuadCount, 2);
    // The text has a single page, number 0; a page number beyond the last builds no quads.
    layout.mCurrentPage = 3;
    layout.BuildGeometry();
    EXPECT_EQ(layout.mGlyphQuadCount, 0);

    // Wrapping needs glyph widths, so without a font there are no pages at all. Once the wrap flag
    // is cleared, only line breaks matter, and the text makes one page even without a font.
    TextLayout bare;
    bare.mText = "some words";
    bare.mFlags = TextLayout::eFlag_WordWrap;
    bare.mWidth = 30.0f;
    EXPECT_EQ(bare.GetNumPages(), 0);
    EXPECT_EQ(bare.LineWidth(0), 0.0f);
    bare.BuildGeometry();
    EXPECT_EQ(bare.mGlyphQuadCount, 0);
    bare.mFlags = 0;
    bare.BuildPages();
    EXPECT_EQ(bare.GetNumPages(), 1);
}

TEST_F(TextLayoutTest, TextNamedInADialogResourceReplacesTheLayoutsOwnWithoutDirectorsComments) {
    ObjCacheMgr manager;
    ResourceCaches caches;
    caches.RegisterCaches(manager);
    // The caches own what is added to them.
    manager.AddCachedObject("prefs.prop", new PropertySet(), MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription());
    auto *database = new LanguageDatabase();
    manager.AddCachedObject("game.langdb", database, MetaClassDescription_Typed<LanguageDatabase>::GetMetaClassDescription());
    // The reference is kept so the record can be changed further down. The number 7 is what ties
    // it to the dialog text's proxy.
    LanguageResource &record = database->mLanguageResources[7];
    record.SetId(7);
    record.mText = "[grim] Closed for the night.";
    auto *dialog = new DialogResource();
    dialog->mResourceName = "sign.dlg";
    manager.AddCachedObject("sign.dlg", dialog, MetaClassDescription_Typed<DialogResource>::GetMetaClassDescription());
    Ptr<DialogText> text = dialog->NewText();
    text->mName = "Door Sign";
    text->mLangResProxy.mLangID = 7;

    layout.mFlags = TextLayout::eAlign_Left;
    layout.mText = "own text";
    layout.mhDialog = Handle<DialogResource>(String("sign.dlg"));
    layout.mDialogTextName = "no such text";
    layout.BuildGeometry();
    EXPECT_EQ(layout.mText, "own text") << "a name the resource lacks keeps the layout's text";
    // The name is found although its case differs from "Door Sign". The bracketed comment is then
    // cut, with the space after it, which leaves 21 characters.
    layout.mDialogTextName = "door sign";
    layout.BuildGeometry();
    EXPECT_EQ(layout.mText, "Closed for the night.");
    EXPECT_EQ(layout.mGlyphQuadCount, 21) << "the replaced text is what is laid out";
    record.mText = "Open.";
    layout.BuildGeometry();
    EXPECT_EQ(layout.mText, "Open.") << "every build reads the database again";
    // The layout outlives the caches, which are locals, so its handle is cleared while the
    // resource still exists.
    layout.mhDialog = Handle<DialogResource>();
    text = nullptr;
}

} // namespace
