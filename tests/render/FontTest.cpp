// The font resource: registration, building from a system face (whose GDI draws nothing here), the
// glyph packing, and the ".font" file with its page textures, mip flags and damaged glyph tables.
#include <filesystem>
#include <fstream>

#include "render/Font.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "tests/render/TextureTestSupport.h"
#include "tests/resource/FileSysFixtures.h"

namespace {

using FontTest = TextureFixture;

TEST_F(FontTest, RegistersItsMembersAndItsGlyphRecords) {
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
    const struct {
        int32_t weight;
        const char *name;
    } weights[] = {{700, "Serif_12_bold"}, {400, "Serif_12"}, {600, "Serif_12"}};
    for (const auto &w : weights) {
        Font font;
        font.CreateFromSystemFont("Serif", 12, w.weight);
        EXPECT_EQ(font.mName, w.name);
        ASSERT_EQ(font.mTexturePages.mSize, 1);
        EXPECT_EQ(font.mTexturePages.mpStorage[0].mName, (std::string(w.name) + " (0).d3dtx").c_str());
    }
    Font font;
    font.CreateFromSystemFont("Serif", 12, 700);
    EXPECT_TRUE(font.IsValid());
    EXPECT_TRUE(font.mbFiltered);
    EXPECT_EQ(font.mHeight, 1.0f);
    const D3DTexture &page = font.mTexturePages.mpStorage[0];
    EXPECT_EQ(page.mWidth, 512u);
    EXPECT_EQ(page.mHeight, 2u);
    EXPECT_EQ(page.mD3DFormat, static_cast<uint32_t>(D3DFMT_DXT5));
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
    EXPECT_EQ(longName.mName, (std::string(40, 'F') + "_9").c_str());
}

TEST_F(FontTest, EachPageIsExportedUnderItsOwnNameAndTheWorkingDirectoryComesBack) {
    std::filesystem::create_directories(folder.Path() / "data" / "Fonts");
    FileSysBase fileSystem;
    DirectoryWin32 data(fsfix::EnginePath(folder.Path() / "data", true), true);
    fileSystem.AddDirectory(&data);
    fileSystem.SetHomeDirectory(&data);
    data.Refresh();
    const String before = fileSystem.GetWorkingDirectory();
    const std::filesystem::path processBefore = std::filesystem::current_path();
    Font font;
    font.CreateFromSystemFont("Serif", 12, 700);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "data" / "Fonts" / "Serif_12_bold (0).dds"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data" / "Fonts" / "Font.dds"));
    EXPECT_EQ(fileSystem.GetWorkingDirectory(), before);
    EXPECT_EQ(std::filesystem::current_path(), processBefore);
}

TEST_F(FontTest, PackingPutsFortyTwoBoxesInARowWithAFreePixelBetween) {
    Windows::SIZE extents[Font::kGlyphCount];
    std::fill(std::begin(extents), std::end(extents), Windows::SIZE{10, 16});
    Font font;
    EXPECT_EQ(font.PackGlyphs(extents), 7 * 18);
    EXPECT_EQ(font.mHeight, 17.0f);
    const TRect<float> &first = font.mGlyphInfo.mpStorage[0].mGlyph;
    EXPECT_EQ(first.left, 0.0f);
    EXPECT_EQ(first.right, 11.0f);
    EXPECT_EQ(first.bottom, 17.0f);
    EXPECT_EQ(font.mGlyphInfo.mpStorage[1].mGlyph.left, 12.0f);
    EXPECT_EQ(font.mGlyphInfo.mpStorage[41].mGlyph.top, 0.0f);
    const TRect<float> &opener = font.mGlyphInfo.mpStorage[42].mGlyph;
    EXPECT_EQ(opener.left, 0.0f);
    EXPECT_EQ(opener.top, 18.0f);
    EXPECT_EQ(font.mGlyphInfo.mpStorage[255].mGlyph.top, 6.0f * 18.0f);
}

TEST_F(FontTest, FilesKeepPageFlagsWhileTheFontInMemoryLosesThem) {
    Font font;
    font.CreateFromSystemFont("Serif", 12, 400);
    D3DTexture &page = font.mTexturePages.mpStorage[0];
    int32_t pitch = 0;
    ASSERT_TRUE(page.ConvertFormat(D3DFMT_A8R8G8B8));
    uint8_t *bits = page.Lock(pitch);
    ASSERT_NE(bits, nullptr);
    std::memset(bits, 0xFF, 4);
    page.Unlock();
    page.mbIsMipMapped = d_bool(true);
    ASSERT_TRUE(Write("serif.font", font));
    EXPECT_FALSE(font.mTexturePages.mpStorage[0].mbIsMipMapped);
    EXPECT_FALSE(font.mTexturePages.mpStorage[0].mbIsFiltered);

    Font back;
    ASSERT_TRUE(Load("serif.font", back));
    EXPECT_EQ(back.mName, "Serif_12");
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetGlyph(3).mGlyph.left, 6.0f / 512.0f);
    ASSERT_EQ(back.mTexturePages.mSize, 1);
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
        for (int32_t i = 0; i < damage.glyphs; ++i)
            font.mGlyphInfo.Push_Back().mTexturePage = i == 65 ? damage.page : 0;
        ASSERT_TRUE(Write("bad.font", font)) << damage.name;
        Font back;
        EXPECT_FALSE(Load("bad.font", back)) << damage.name;
        EXPECT_TRUE(ConsoleSaid("Font: ")) << damage.name;
    }
}

} // namespace
