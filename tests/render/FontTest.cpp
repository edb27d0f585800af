// The font resource: registration, building from a system face (whose GDI draws nothing here), the
// glyph packing, and the ".font" file with its page textures, mip flags and damaged glyph tables,
// read with a device and without one (headless).
#include <filesystem>
#include <fstream>
#include <iterator>

#include "render/Font.h"
#include "render/TextLayout.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "tests/render/TextureTestSupport.h"
#include "tests/resource/FileSysFixtures.h"

namespace {

using FontTest = TextureFixture;

// The sample is only read where it lies: tests that load it copy it into their scratch folder
// first, and compare what they write back with these bytes.
const std::filesystem::path kSampleFont = std::filesystem::path(TEST_SOURCE_FOLDER) / ".." / ".." / "sample" / "DejaVuSans_12.font";

// Binary mode keeps line-end bytes as they are, so results can be compared byte for byte. A file
// that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pages and first line's width of a text wrapped at 150 pixels, one line a page.
std::pair<std::vector<int32_t>, float> LayOut(const Font &font, const char *text) {
    // The layout holds only a pointer to the font, so it is built and used up inside this call.
    TextLayout layout;
    layout.mpFont = &font;
    layout.mText = text;
    layout.mFlags = TextLayout::eAlign_Left | TextLayout::eFlag_WordWrap;
    layout.mWidth = 150.0f;
    layout.mMaxLines = 1;
    layout.BuildPages();
    layout.BuildGeometry();
    // The page starts are copied into a vector because the layout dies here, and so that two
    // fonts' results compare with ==.
    return {std::vector<int32_t>(layout.mPageStarts.mpStorage, layout.mPageStarts.mpStorage + layout.mPageStarts.mSize),
            layout.LineWidth(0)};
}

TEST_F(FontTest, RegistersItsMembersAndItsGlyphRecords) {
    // The whole list is compared, so order, count and the exact type spelling all matter: a member
    // added, moved or retyped in the registration fails here.
    const std::vector<std::pair<std::string, std::string>> font = {
        {"mName", "class String"},
        {"mbFiltered", "d_bool"},
        {"mHeight", "float"},
        {"mGlyphInfo", "class DCArray<class Font::GlyphInfo>"},
        {"mTexturePages", "class DCArray<class D3DTexture>"}};
    MetaClassDescription *description = MetaClassDescription_Typed<Font>::GetMetaClassDescription();
    EXPECT_EQ(Members(description), font);
    EXPECT_STREQ(description->mpExt, "font");
    EXPECT_STREQ(description->mpDescription, "Font File");
    EXPECT_NE(description->mMetaOperations[MetaOp_Serialize], nullptr);
    const std::vector<std::pair<std::string, std::string>> glyph = {{"mTexturePage", "int"},
                                                                    {"mGlyph", "class TRect<float>"}};
    EXPECT_EQ(Members(MetaClassDescription_Typed<Font::GlyphInfo>::GetMetaClassDescription()), glyph);
    EXPECT_TRUE(MetaClassDescription_Typed<TRect<float>>::GetMetaClassDescription()->mFlags & 2);
}

TEST_F(FontTest, SystemFontsAreNamedByFaceSizeAndWeightAndGetDegenerateGlyphs) {
    // Only 700 adds "_bold" while 600 does not, so the step to a bold name lies above 600 and no
    // higher than 700.
    const struct {
        int32_t weight;
        const char *name;
    } weights[] = {{700, "Serif_12_bold"}, {400, "Serif_12"}, {600, "Serif_12"}};
    for (const auto &w : weights) {
        Font font;
        font.CreateFromSystemFont("Serif", 12, w.weight);
        EXPECT_EQ(font.mName, w.name);
        ASSERT_EQ(font.mTexturePages.mSize, 1);
        // A page is named after its font plus its index in brackets, which is what keeps several
        // pages of one font apart.
        EXPECT_EQ(font.mTexturePages.mpStorage[0].mName, (std::string(w.name) + " (0).d3dtx").c_str());
    }
    Font font;
    font.CreateFromSystemFont("Serif", 12, 700);
    EXPECT_TRUE(font.IsValid());
    EXPECT_TRUE(font.mbFiltered);
    // With nothing drawn each glyph measures 0 by 0, and packing adds one pixel both ways, so the
    // height is 0 + 1.
    EXPECT_EQ(font.mHeight, 1.0f);
    const D3DTexture &page = font.mTexturePages.mpStorage[0];
    // Boxes one pixel wide with a free pixel between take 2 pixels each, so 256 of them fill 512
    // exactly in a single row, itself 1 + 1 pixels high.
    EXPECT_EQ(page.mWidth, 512u);
    EXPECT_EQ(page.mHeight, 2u);
    EXPECT_EQ(page.mD3DFormat, static_cast<uint32_t>(D3DFMT_DXT5));
    // A finished font holds its boxes as fractions of the page, not pixels. Glyph 100 runs from
    // 200/512 to 201/512, and every bottom is 1 of 2 rows, 0.5.
    for (int32_t c : {0, 1, 100, 254, 255}) {
        const TRect<float> &box = font.GetGlyph(static_cast<uint8_t>(c)).mGlyph;
        EXPECT_EQ(box.left, 2.0f * c / 512.0f) << c;
        EXPECT_EQ(box.right, (2.0f * c + 1.0f) / 512.0f) << c;
        EXPECT_EQ(box.top, 0.0f);
        EXPECT_EQ(box.bottom, 0.5f);
    }
    // Every box fits the one row: the last one ends at 511.
    EXPECT_EQ(font.GetGlyph(255).mGlyph.right * 512.0f, 511.0f);
    // A face name longer than the logical font's field is cut, not overrun.
    Font longName;
    longName.CreateFromSystemFont(String(std::string(40, 'F').c_str()), 9, 400);
    // The resource name keeps all forty letters: only the copy in the logical font is shortened.
    EXPECT_EQ(longName.mName, (std::string(40, 'F') + "_9").c_str());
}

TEST_F(FontTest, EachPageIsExportedUnderItsOwnNameAndTheWorkingDirectoryComesBack) {
    // The Fonts folder is made beforehand, inside what becomes the home directory, since the pages
    // are exported there.
    std::filesystem::create_directories(folder.Path() / "data" / "Fonts");
    FileSysBase fileSystem;
    DirectoryWin32 data(fsfix::EnginePath(folder.Path() / "data", true), true);
    fileSystem.AddDirectory(&data);
    fileSystem.SetHomeDirectory(&data);
    data.Refresh();
    // Two working directories are watched, the file system's own and the process's, because the
    // export must leave neither of them changed.
    const String before = fileSystem.GetWorkingDirectory();
    const std::filesystem::path processBefore = std::filesystem::current_path();
    Font font;
    font.CreateFromSystemFont("Serif", 12, 700);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "data" / "Fonts" / "Serif_12_bold (0).dds"));
    // A fixed file name would make each exported page overwrite the one before it.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data" / "Fonts" / "Font.dds"));
    EXPECT_EQ(fileSystem.GetWorkingDirectory(), before);
    EXPECT_EQ(std::filesystem::current_path(), processBefore);
}

TEST_F(FontTest, PackingPutsFortyTwoBoxesInARowWithAFreePixelBetween) {
    Windows::SIZE extents[Font::kGlyphCount];
    std::fill(std::begin(extents), std::end(extents), Windows::SIZE{10, 16});
    Font font;
    // A 10 by 16 glyph gets an 11 by 17 box and steps of 12 and 18. Box 42 of a row ends at 41 *
    // 12 + 11 = 503; one more would end at 515, past 512. 256 glyphs at 42 a row need 7 rows, and
    // the result is the height used, 126.
    EXPECT_EQ(font.PackGlyphs(extents), 7 * 18);
    EXPECT_EQ(font.mHeight, 17.0f);
    // PackGlyphs leaves the boxes in pixels, unlike the fractions of a font that
    // CreateFromSystemFont has finished.
    const TRect<float> &first = font.mGlyphInfo.mpStorage[0].mGlyph;
    EXPECT_EQ(first.left, 0.0f);
    EXPECT_EQ(first.right, 11.0f);
    EXPECT_EQ(first.bottom, 17.0f);
    EXPECT_EQ(font.mGlyphInfo.mpStorage[1].mGlyph.left, 12.0f);
    EXPECT_EQ(font.mGlyphInfo.mpStorage[41].mGlyph.top, 0.0f);
    // Glyph 42 is the first that no longer fits, so it starts the second row at the left edge.
    const TRect<float> &opener = font.mGlyphInfo.mpStorage[42].mGlyph;
    EXPECT_EQ(opener.left, 0.0f);
    EXPECT_EQ(opener.top, 18.0f);
    EXPECT_EQ(font.mGlyphInfo.mpStorage[255].mGlyph.top, 6.0f * 18.0f);

    // A page twice as wide holds 85 boxes a row (the 86th would end at 1031): four rows.
    Font wide;
    // Here 256 glyphs at 85 a row leave one over after three full rows, which opens the fourth.
    EXPECT_EQ(wide.PackGlyphs(extents, 1024), 4 * 18);
    EXPECT_EQ(wide.mGlyphInfo.mpStorage[84].mGlyph.right, 84.0f * 12.0f + 11.0f);
    EXPECT_EQ(wide.mGlyphInfo.mpStorage[85].mGlyph.left, 0.0f);
    EXPECT_EQ(wide.mGlyphInfo.mpStorage[85].mGlyph.top, 18.0f);
}

TEST_F(FontTest, FilesKeepPageFlagsWhileTheFontInMemoryLosesThem) {
    Font font;
    font.CreateFromSystemFont("Serif", 12, 400);
    D3DTexture &page = font.mTexturePages.mpStorage[0];
    int32_t pitch = 0;
    // The page is made as DXT5, where texels are packed in blocks. In A8R8G8B8 the four bytes set
    // below are exactly the first texel, opaque white.
    ASSERT_TRUE(page.ConvertFormat(D3DFMT_A8R8G8B8));
    uint8_t *bits = page.Lock(pitch);
    ASSERT_NE(bits, nullptr);
    std::memset(bits, 0xFF, 4);
    page.Unlock();
    page.mbIsMipMapped = d_bool(true);
    // Writing has a side effect on the font itself: the mip-map flag set just above goes into the
    // file but is cleared in memory afterwards.
    ASSERT_TRUE(Write("serif.font", font));
    EXPECT_FALSE(font.mTexturePages.mpStorage[0].mbIsMipMapped);
    EXPECT_FALSE(font.mTexturePages.mpStorage[0].mbIsFiltered);

    Font back;
    ASSERT_TRUE(Load("serif.font", back));
    EXPECT_EQ(back.mName, "Serif_12");
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetGlyph(3).mGlyph.left, 6.0f / 512.0f);
    ASSERT_EQ(back.mTexturePages.mSize, 1);
    // Loading clears the flags as well, so the level count is the only trace left of what the file
    // said.
    D3DTexture &readPage = back.mTexturePages.mpStorage[0];
    EXPECT_FALSE(readPage.mbIsMipMapped);
    EXPECT_FALSE(readPage.mbIsFiltered);
    // The file said mip-mapped: the page was made with its chain.
    EXPECT_GT(readPage.GetLevelCount(), 1);
    EXPECT_EQ(Texels(readPage)[0], 0xFFFFFFFFu);
}

TEST_F(FontTest, GlyphTablesOfTheWrongSizeOrWithMissingPagesFailTheLoad) {
    const struct {
        const char *name;
        int32_t glyphs;
        int32_t page;
    } damages[] = {
        {"255 glyphs", 255, 0}, {"257 glyphs", 257, 0}, {"page 1 of 1", 256, 1}, {"page -1", 256, -1}};
    for (const auto &damage : damages) {
        Font font;
        font.mName = "bad";
        font.mTexturePages.Push_Back();
        // Only record 65 gets the bad page index, so a check of just the first or last record
        // would miss it. With one page, 0 is the only valid index.
        for (int32_t i = 0; i < damage.glyphs; ++i)
            font.mGlyphInfo.Push_Back().mTexturePage = i == 65 ? damage.page : 0;
        // Writing does not check the table, which is how a damaged file can be made; the load has
        // to refuse it.
        ASSERT_TRUE(Write("bad.font", font)) << damage.name;
        Font back;
        EXPECT_FALSE(Load("bad.font", back)) << damage.name;
        EXPECT_TRUE(ConsoleSaid("Font: ")) << damage.name;
    }
}

// Headless there is no device to upload a page to: the font loads and lays text out as with one,
// its page waits, is written back as it came, and becomes the same texture once a device exists.
TEST_F(FontTest, WithoutADeviceAFontLoadsAndLaysOutTextItsPageWaitingForOne) {
    std::filesystem::copy_file(kSampleFont, folder.Path() / "sample.font");
    Font windowed;
    // This copy is loaded while the device is still set and serves as the reference for the
    // headless one.
    ASSERT_TRUE(Load("sample.font", windowed));

    RenderDevice::mpDevice = nullptr;
    Font headless;
    ASSERT_TRUE(Load("sample.font", headless));
    // Waiting for a device is a normal state, so nothing above debug level may be reported.
    EXPECT_EQ(console.LinesAboveDebug(), std::vector<std::string>());
    ASSERT_TRUE(headless.IsValid());
    ASSERT_EQ(headless.mTexturePages.mSize, 1);
    D3DTexture &page = headless.mTexturePages.mpStorage[0];
    EXPECT_EQ(page.mWidth, windowed.mTexturePages.mpStorage[0].mWidth);
    EXPECT_EQ(page.mHeight, windowed.mTexturePages.mpStorage[0].mHeight);
    EXPECT_EQ(headless.GlyphWidth('W'), windowed.GlyphWidth('W'));
    EXPECT_GT(headless.GlyphWidth('W'), headless.GlyphWidth('i'));

    const char *text = "The innkeeper waits by the fire for the hero's news.";
    const auto [pages, width] = LayOut(headless, text);
    EXPECT_GT(pages.size(), 3u) << "several pages of one wrapped line each";
    EXPECT_GT(width, 0.0f);
    EXPECT_EQ(LayOut(windowed, text), std::make_pair(pages, width));

    EXPECT_TRUE(page.HasPendingImage());
    // Asking for the texture without a device gives null and must not use up the waiting image,
    // which the write below still needs.
    EXPECT_EQ(page.GetD3DTexture(), nullptr);
    ASSERT_TRUE(Write("again.font", headless));
    EXPECT_EQ(ReadFile(folder.Path() / "again.font"), ReadFile(kSampleFont));

    // The first request made with a device uploads the waiting image, so GetD3DTexture has to come
    // before the check that nothing is pending.
    RenderDevice::mpDevice = device;
    EXPECT_NE(page.GetD3DTexture(), nullptr);
    EXPECT_FALSE(page.HasPendingImage());
    EXPECT_EQ(Texels(page), Texels(windowed.mTexturePages.mpStorage[0]));
}

// A page whose image a device cannot read fails the font's load headless as it does with a device.
TEST_F(FontTest, ADamagedPageFailsTheLoadWithOrWithoutADevice) {
    // The console keeps earlier lines, so the reports are counted before and after each load;
    // exactly one more is expected.
    auto ReportsOfTheDamage = [&] {
        const std::vector<std::string> lines = console.Lines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
            return line.find("the image of \"DejaVuSans_12 (0).d3dtx\" cannot be read") != std::string::npos;
        }));
    };
    // The sample's font written again as a plain stream, whose page image shows.
    std::filesystem::copy_file(kSampleFont, folder.Path() / "sample.font");
    Font sample;
    ASSERT_TRUE(Load("sample.font", sample));
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String((folder.Path() / "plain.font").string().c_str()), MetaStream::eMode_Write));
        // Without encryption the page's DDS header stands readable in the file and can be found by
        // its magic.
        stream.mbEncrypted = false;
        PerformMetaOperation(&sample, MetaClassDescription_Typed<Font>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        // The stream must be closed before the file is read back below.
        ASSERT_TRUE(stream.Close());
    }
    const std::string file = ReadFile(folder.Path() / "plain.font");
    const size_t dds = file.find("DDS ");
    ASSERT_NE(dds, std::string::npos);
    // Offsets count from the DDS magic. The header size at 4 should be 124 and becomes 125; 13 is
    // the second byte of the height, so 0x10 there asks for at least 4096 rows; 16 is the width;
    // 84 starts the four-character format code.
    const struct {
        const char *name;
        size_t offset;
        char value;
    } damages[] = {{"header size", dds + 4, 0x7D},
                   {"no width", dds + 16, 0}, // with the next three bytes, all zero
                   {"rows past the image", dds + 13, 0x10},
                   {"unknown format", dds + 84, 'Q'}};
    for (const auto &damage : damages) {
        // Each damage starts from the intact bytes, so a failure belongs to one change alone.
        std::string broken = file;
        broken[damage.offset] = damage.value;
        if (damage.offset == dds + 16)
            broken.replace(dds + 16, 4, 4, '\0');
        ScratchFolder::Write("broken.font", broken);
        for (const bool withDevice : {true, false}) {
            RenderDevice::mpDevice = withDevice ? device : nullptr;
            const size_t before = ReportsOfTheDamage();
            Font font;
            EXPECT_FALSE(Load("broken.font", font)) << damage.name << (withDevice ? "" : ", headless");
            EXPECT_EQ(ReportsOfTheDamage(), before + 1) << damage.name << (withDevice ? "" : ", headless");
        }
    }
    // The last pass of the loop leaves the device null, so the fixture's own is put back before
    // the test ends.
    RenderDevice::mpDevice = device;
}

} // namespace
