// The texture resource: its registration, making and copying textures, import and export, the
// ".d3dtx" file with and without image, damaged files, and the texture-animation values of chores.
#include <filesystem>
#include <fstream>

#include "animation/KeyframedValue.h"
#include "chore/ChoreResource.h"
#include "render/D3DTexture.h"
#include "tests/render/TextureTestSupport.h"

namespace {

using D3DTextureTest = TextureFixture;

// A 2 x 2 truecolour TGA with an alpha channel, rows from the top.
std::string TgaOf(const uint32_t argb[4]) {
    // The 18-byte TGA header, zero except where set: type 2 is uncompressed truecolour, bytes 12
    // and 14 are the low bytes of width and height, byte 16 the bits per pixel. 0x28 combines 8
    // alpha bits (0x08) with the top-left origin (0x20).
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = 2;
    file[14] = 2;
    file[16] = 32;
    file[17] = 0x28;
    // Writes each pixel from the lowest byte up, giving blue, green, red, alpha: 0xFF102030
    // becomes 30 20 10 FF. With the header the file has 18 + 16 = 34 bytes.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            file.push_back(static_cast<char>((argb[i] >> (8 * c)) & 0xFF));
    return file;
}

TEST_F(D3DTextureTest, RegistersItsMembersInFileOrderAndItsOperations) {
    MetaClassDescription *description = MetaClassDescription_Typed<D3DTexture>::GetMetaClassDescription();
    // The order is compared along with names and types, because it is the order in which the
    // members stand in a file; moving one would change the format.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"mName", "class String"},      {"mImportName", "class String"},
        {"mbHasTextureData", "d_bool"}, {"mbIsMipMapped", "d_bool"},
        {"mbIsFiltered", "d_bool"},     {"mNumMipLevels", "unsigned int"},
        {"mD3DFormat", "unsigned int"}, {"mWidth", "unsigned int"},
        {"mHeight", "unsigned int"},    {"mType", "int"},
        {"mbAlphaHDR", "d_bool"}};
    EXPECT_EQ(Members(description), expected);
    EXPECT_STREQ(description->mpExt, "d3dtx");
    EXPECT_STREQ(description->mpDescription, "D3D Texture File");
    EXPECT_STREQ(description->mpTypeName, "class D3DTexture");
    for (int32_t id : {Meta_AddToChore, MetaOp_AddToChoreAgentInst, MetaOp_GetLengthID, MetaOp_Serialize})
        EXPECT_NE(description->mMetaOperations[id], nullptr) << id;

    D3DTexture texture;
    float length = 0.0f;
    // The length starts at 0, so the -1 below can come from the operation alone.
    PerformMetaOperation(&texture, description, nullptr, MetaOp_GetLengthID, nullptr, &length);
    EXPECT_EQ(length, -1.0f);
    // A new texture starts with mip-mapping and filtering switched on but without an image.
    EXPECT_TRUE(texture.mbIsMipMapped);
    EXPECT_TRUE(texture.mbIsFiltered);
    EXPECT_FALSE(texture.mbHasTextureData);
}

TEST_F(D3DTextureTest, SolidColoursStore254PerChannelAndCopiesHoldTheirOwnReference) {
    // Declared outside the block so that it outlives the texture it is copied from.
    auto copy = std::make_unique<D3DTexture>();
    {
        D3DTexture white;
        ASSERT_TRUE(white.CreateSolidColor(Color(1.0f, 1.0f, 1.0f, 1.0f)));
        EXPECT_TRUE(white.mbHasTextureData);
        EXPECT_EQ(white.mWidth, 4u);
        EXPECT_EQ(white.mHeight, 4u);
        EXPECT_EQ(white.mNumMipLevels, 1u);
        EXPECT_FALSE(white.mbIsMipMapped);
        EXPECT_EQ(white.mD3DFormat, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
        *copy = white;
    }
    // The original is gone; the copy still reads its texels.
    for (uint32_t texel : Texels(*copy))
        EXPECT_EQ(texel & 0x00FFFFFFu, 0x00FEFEFEu);

    D3DTexture blank;
    ASSERT_TRUE(blank.CreateBlank(8, 2));
    EXPECT_EQ(blank.mType, D3DTexture::eType_Blank);
    EXPECT_EQ(blank.mNumMipLevels, 1u);
    D3DTexture chain;
    // A full chain halves the size down to a single texel: 8, 4, 2, 1 makes four levels.
    ASSERT_TRUE(chain.Create(8, 8, false, true));
    EXPECT_EQ(chain.mNumMipLevels, 4u);
    EXPECT_TRUE(chain.mbIsMipMapped);
}

TEST_F(D3DTextureTest, ImportsImagesAndReportsMissingOnes) {
    D3DTexture texture;
    // A failed import still records the requested name in mImportName, while the texture stays
    // without an image.
    EXPECT_FALSE(texture.Import("missing.tga", true, false));
    EXPECT_EQ(texture.mImportName, "missing.tga");
    EXPECT_FALSE(texture.mbHasTextureData);
    EXPECT_TRUE(ConsoleSaid("Failed to load texture \"missing.tga\""));

    // Four different colours and alphas, zero alpha included, so that swapped channels, flipped
    // rows or a lost alpha would show in the comparison.
    const uint32_t pixels[4] = {0xFF102030u, 0x80405060u, 0x00708090u, 0xFFA0B0C0u};
    ScratchFolder::Write("image.tga", TgaOf(pixels));
    ASSERT_TRUE(texture.Import("image.tga", false, false));
    EXPECT_EQ(texture.mWidth, 2u);
    EXPECT_EQ(texture.mD3DFormat, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
    EXPECT_EQ(Texels(texture), std::vector<uint32_t>(pixels, pixels + 4));

    // The same file imported over the existing image, now with the last argument true, which
    // yields DXT5 instead of plain A8R8G8B8.
    ASSERT_TRUE(texture.Import("image.tga", false, true));
    EXPECT_EQ(texture.mD3DFormat, static_cast<uint32_t>(D3DFMT_DXT5));
    EXPECT_TRUE(texture.IsCompressed());
}

TEST_F(D3DTextureTest, ExportWritesADdsFileOrSaysWhyNot) {
    D3DTexture empty;
    empty.mName = "empty.d3dtx";
    // Export reports success as 0 and failure as another value, the opposite sense of Import's
    // bool.
    EXPECT_NE(empty.Export("empty.dds"), 0);
    EXPECT_TRUE(ConsoleSaid("Export: texture \"empty.d3dtx\" has no image"));

    D3DTexture texture;
    Fill(texture, 2, 2, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu});
    ASSERT_EQ(texture.Export("out.dds"), 0);
    // Reading the file into a second texture checks the written content, not just the return
    // value. Import without compression keeps the texels exact.
    D3DTexture back;
    ASSERT_TRUE(back.Import("out.dds", false, false));
    EXPECT_EQ(Texels(back), Texels(texture));
}

TEST_F(D3DTextureTest, FilesCarryTheRealImageAndReadItBack) {
    D3DTexture texture;
    texture.mName = "wall.d3dtx";
    std::vector<uint32_t> pixels(16 * 8);
    // Gives each pixel its own colour: pixel 1 is 0xFF010203, pixel 2 is 0xFF020406. The largest
    // product, 127 * 0x010203 = 0x7FFF7D, stays within 24 bits and can't disturb the alpha byte.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203u);
    Fill(texture, 16, 8, pixels, true);
    texture.GenerateMipMaps();
    ASSERT_TRUE(Write("wall.d3dtx", texture));

    D3DTexture back;
    ASSERT_TRUE(Load("wall.d3dtx", back));
    EXPECT_EQ(back.mName, "wall.d3dtx");
    EXPECT_TRUE(back.mbHasTextureData);
    ASSERT_NE(back.GetD3DTexture(), nullptr);
    // 16 x 8 shrinks by its longer side: 16, 8, 4, 2, 1.
    EXPECT_EQ(back.mNumMipLevels, 5u);
    EXPECT_EQ(Texels(back), pixels);

    // Without image the file ends after the members, and reading makes no Direct3D texture.
    D3DTexture none;
    none.mName = "none.d3dtx";
    ASSERT_TRUE(Write("none.d3dtx", none));
    D3DTexture noneBack;
    ASSERT_TRUE(Load("none.d3dtx", noneBack));
    EXPECT_EQ(noneBack.GetD3DTexture(), nullptr);
    // The smaller size shows that no image was stored, which the null texture above couldn't prove
    // alone.
    EXPECT_LT(std::filesystem::file_size(folder.Path() / "none.d3dtx"),
              std::filesystem::file_size(folder.Path() / "wall.d3dtx"));
}

// Members a damaged file may hold, of which no texture can be made (a format no writer takes, no
// width): the image still loads, and is written back as it is, to load again the same.
TEST_F(D3DTextureTest, ATextureWhoseMembersNoWriterTakesIsWrittenAsItIs) {
    D3DTexture texture;
    texture.mName = "odd.d3dtx";
    const std::vector<uint32_t> pixels = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu};
    Fill(texture, 2, 2, pixels);
    ASSERT_TRUE(Write("odd.d3dtx", texture));
    D3DTexture back;
    // Loading first gives back an image that came from a file; the members are then spoilt while
    // that image stays intact.
    ASSERT_TRUE(Load("odd.d3dtx", back));
    back.mD3DFormat = 0x7777;
    back.mWidth = 0;
    ASSERT_TRUE(Write("odd.d3dtx", back));
    D3DTexture again;
    ASSERT_TRUE(Load("odd.d3dtx", again));
    // The texels survive although the stored width is 0, so the reader takes the image's size and
    // format from the image data and not from the members.
    EXPECT_EQ(Texels(again), pixels);
}

TEST_F(D3DTextureTest, ATextureWhoseImageIsGoneIsWrittenWithoutOne) {
    D3DTexture texture;
    texture.mName = "lost.d3dtx";
    // Sets the flag without making a Direct3D texture, so the member claims an image that doesn't
    // exist.
    texture.mbHasTextureData = d_bool(true);
    ASSERT_TRUE(Write("lost.d3dtx", texture));
    EXPECT_TRUE(ConsoleSaid("\"lost.d3dtx\" has no image"));
    D3DTexture back;
    ASSERT_TRUE(Load("lost.d3dtx", back));
    // The writer must store the flag as false; a true flag would make the reader expect image data
    // that the file doesn't hold.
    EXPECT_FALSE(back.mbHasTextureData);
}

// The image of a written file, damaged at the byte count or in its bytes, fails the read.
TEST_F(D3DTextureTest, DamagedImagesFailTheirLoad) {
    D3DTexture texture;
    Fill(texture, 4, 4, std::vector<uint32_t>(16, 0xFF336699u));
    // Plain streams show the count: the members are followed by it and the DDS magic.
    std::vector<char> bytes;
    {
        MetaStream stream;
        ASSERT_TRUE(
            stream.Open(String((folder.Path() / "t.d3dtx").string().c_str()), MetaStream::eMode_Write));
        // Switched off after Open and before the members are written, so the bytes on disk can be
        // searched and changed directly.
        stream.mbEncrypted = false;
        PerformMetaOperation(&texture, MetaClassDescription_Typed<D3DTexture>::GetMetaClassDescription(),
                             nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        // The file is read back after Close, once its content is complete on disk.
        ASSERT_TRUE(stream.Close());
        std::ifstream in(folder.Path() / "t.d3dtx", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string file(bytes.begin(), bytes.end());
    // The magic marks where the image starts, so the offsets below hold even if the members before
    // it change in size.
    const size_t magic = file.find("DDS ");
    ASSERT_NE(magic, std::string::npos);
    // The byte before the magic is the last of the little-endian count and so its highest: 0x7F
    // there claims far more data than the file holds. The 'X' leaves the count right but spoils
    // the magic itself.
    const struct {
        const char *name;
        size_t offset;
        char value;
    } damages[] = {{"count", magic - 1, 0x7F}, {"image", magic, 'X'}};
    for (const auto &damage : damages) {
        // Starts from the intact file again, so each run carries a single damage.
        std::string broken = file;
        broken[damage.offset] = damage.value;
        ScratchFolder::Write("broken.d3dtx", broken);
        D3DTexture back;
        EXPECT_FALSE(Load("broken.d3dtx", back)) << damage.name;
        // A failed load must leave no texture behind, not even a partly read one.
        EXPECT_EQ(back.GetD3DTexture(), nullptr) << damage.name;
    }
}

// The handlers take a va_list, which needs a variadic function to create it. This one packs the
// arguments the way the TIFF library does when it calls a handler.
void Report(void (*handler)(const char *, const char *, va_list), const char *module, const char *format,
            ...) {
    va_list arguments;
    va_start(arguments, format);
    handler(module, format, arguments);
    va_end(arguments);
}

TEST_F(D3DTextureTest, ImageLibraryReportsGoToTheConsole) {
    Report(&D3DTexture::TiffErrorHandler, "Read", "bad strip %d", 3);
    Report(&D3DTexture::TiffWarningHandler, "Dir", "unknown tag");
    EXPECT_TRUE(ConsoleSaid("TIFF error (module Read): bad strip 3"));
    EXPECT_TRUE(ConsoleSaid("TIFF warning (module Dir): unknown tag"));
}

TEST_F(D3DTextureTest, ChoresGetTheTextureAnimationValuesOnce) {
    D3DTexture texture;
    texture.mName = "wall.d3dtx";
    ChoreResource resource;
    MetaClassDescription *description = MetaClassDescription_Typed<D3DTexture>::GetMetaClassDescription();
    PerformMetaOperation(&texture, description, nullptr, Meta_AddToChore, nullptr, &resource);
    // The names are the texture's mName followed by a suffix, so two textures in one chore get
    // separate values. The key is the neutral setting: 1 for the scales, 0 for movement and
    // rotation.
    const struct {
        const char *name;
        float minimum, maximum, key;
    } values[] = {{"wall.d3dtx:Move U", -1.0f, 1.0f, 0.0f},
                  {"wall.d3dtx:Move V", -1.0f, 1.0f, 0.0f},
                  {"wall.d3dtx:Scale U", 0.0f, 2.0f, 1.0f},
                  {"wall.d3dtx:Scale V", 0.0f, 2.0f, 1.0f},
                  {"wall.d3dtx:Rotate", -180.0f, 180.0f, 0.0f}};
    for (const auto &expected : values) {
        KeyframedValue<float> *value = resource.GetKeyedControllValue(expected.name);
        // Fatal when a value is missing, since the lines below dereference it.
        ASSERT_NE(value, nullptr) << expected.name;
        EXPECT_EQ(value->mMinVal, expected.minimum) << expected.name;
        EXPECT_EQ(value->mMaxVal, expected.maximum) << expected.name;
        EXPECT_TRUE(value->mFlags & 0x40) << expected.name;
        // Each value starts with a single sample at time 0 that holds the neutral key.
        ASSERT_EQ(value->mSamples.mSize, 1) << expected.name;
        EXPECT_EQ(value->mSamples.mpStorage[0].mTime, 0.0f);
        EXPECT_EQ(value->mSamples.mpStorage[0].mValue, expected.key) << expected.name;
    }
    const int32_t count = resource.mControlAnimation.mValues.mSize;
    // Adding the same texture again must find the existing values by name; the unchanged count
    // shows that no duplicates were made.
    PerformMetaOperation(&texture, description, nullptr, Meta_AddToChore, nullptr, &resource);
    EXPECT_EQ(resource.mControlAnimation.mValues.mSize, count);
}

} // namespace
