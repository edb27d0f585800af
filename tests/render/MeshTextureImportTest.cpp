// The textures of meshes being built: import of source images into texture resources, light maps
// that fall back to white, and overlays of opaque texels.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/D3DMesh.h"
#include "resource/CachedObjInterface.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tests/render/TextureTestSupport.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/ResourceFolderGuard.h"

namespace {

class MeshTextureImportTest : public TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        mCaches.RegisterCaches(mManager);
        std::filesystem::create_directory(folder.Path() / "Textures");
        mData = std::make_unique<DirectoryWin32>(fsfix::EnginePath(folder.Path(), true), true);
        mFileSys.AddDirectory(mData.get());
        mFileSys.SetHomeDirectory(mData.get());
        // The scratch folder is the game's data folder, which the sources are read beneath.
        Bundle::SetResourceFolder(folder.Path().string());
    }

    // An uncompressed 32-bit TGA of the A8R8G8B8 words, top row first.
    static void WriteTga(const std::string &path, int32_t width, int32_t height, const std::vector<uint32_t> &argb) {
        std::string bytes(18, '\0');
        bytes[2] = 2;
        bytes[12] = static_cast<char>(width);
        bytes[13] = static_cast<char>(width >> 8);
        bytes[14] = static_cast<char>(height);
        bytes[15] = static_cast<char>(height >> 8);
        bytes[16] = 32;
        bytes[17] = 0x28; // top row first, eight alpha bits
        for (uint32_t word : argb)
            for (int shift = 0; shift < 32; shift += 8)
                bytes += static_cast<char>(word >> shift); // B, G, R, A
        ScratchFolder::Write(path, bytes);
    }

    ResourceFolderGuard mResourceFolder;
    ObjCacheMgr mManager;
    ResourceCaches mCaches;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mData;
};

TEST_F(MeshTextureImportTest, ImportTextureMakesEachResourceOnceUnderItsFileName) {
    // Sources by full path: the import makes the textures folder the working directory.
    const std::string art = (folder.Path() / "art" / "wall.tga").string();
    const std::string other = (folder.Path() / "other" / "wall.tga").string();
    WriteTga(art, 2, 2, {0xFF102030u, 0xFF405060u, 0x80708090u, 0x00A0B0C0u});
    Set<String> imported;
    EXPECT_TRUE(D3DMesh::ImportTexture(imported, String(), false, false, false).IsEmpty());

    Handle<D3DTexture> wall = D3DMesh::ImportTexture(imported, art.c_str(), false, false, false);
    ASSERT_NE(wall.GetObject(), nullptr);
    EXPECT_EQ(wall.GetObjectName(), "wall.d3dtx");
    EXPECT_EQ(wall->mWidth, 2u);
    EXPECT_EQ(wall->mImportName, art.c_str());
    EXPECT_EQ(imported.count("wall.d3dtx"), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Textures" / "wall.d3dtx"));

    // A name already imported only gives its handle: the other image is not read.
    WriteTga(other, 1, 1, {0xFFFFFFFFu});
    Handle<D3DTexture> again = D3DMesh::ImportTexture(imported, other.c_str(), false, false, false);
    EXPECT_EQ(again.GetObject(), wall.GetObject());
    EXPECT_EQ(wall->mImportName, art.c_str());

    // A bump map is a resource of its own, in A8L8, saved into its file.
    Handle<D3DTexture> bump = D3DMesh::ImportTexture(imported, art.c_str(), false, false, true);
    ASSERT_NE(bump.GetObject(), nullptr);
    EXPECT_EQ(bump.GetObjectName(), "bmap_wall.d3dtx");
    EXPECT_EQ(bump->mD3DFormat, static_cast<uint32_t>(D3DFMT_A8L8));
    EXPECT_NE(bump.GetObject(), wall.GetObject());
    D3DTexture saved;
    MetaStream stream;
    ASSERT_TRUE(stream.Open("bmap_wall.d3dtx", MetaStream::eMode_Read)) << "found where the file system finds it";
    PerformMetaOperation(&saved, MetaClassDescription_Typed<D3DTexture>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    EXPECT_FALSE(stream.HasFailed());
    EXPECT_EQ(saved.mD3DFormat, static_cast<uint32_t>(D3DFMT_A8L8));
    EXPECT_EQ(saved.mWidth, 2u);
    EXPECT_EQ(imported.size(), 2u);

    // A name from mesh data whose file-name part still holds a '/' after the last backslash is cut
    // there: the texture's file stays in the textures folder.
    WriteTga((folder.Path() / "art" / "mixed.tga").string(), 1, 1, {0xFF000000u});
    const std::string mixed = (folder.Path() / "x").string() + "\\../art/mixed.tga";
    Handle<D3DTexture> cut = D3DMesh::ImportTexture(imported, mixed.c_str(), false, false, false);
    EXPECT_EQ(cut.GetObjectName(), "mixed.d3dtx");
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Textures" / "mixed.d3dtx"));
}

TEST_F(MeshTextureImportTest, LoadTextureOrWhiteHalvesTheAlphaOfWhatShows) {
    WriteTga("light.tga", 4, 1, {0x00112233u, 0x07445566u, 0x08778899u, 0xFFAABBCCu});
    std::unique_ptr<D3DTexture> light(D3DMesh::LoadTextureOrWhite("light.tga"));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(Texels(*light), (std::vector<uint32_t>{0x00112233u, 0x07445566u, 0x7F778899u, 0x7FAABBCCu}));

    std::unique_ptr<D3DTexture> white(D3DMesh::LoadTextureOrWhite("missing.tga"));
    ASSERT_NE(white, nullptr);
    EXPECT_TRUE(ConsoleSaid("Failed to load texture \"missing.tga\""));
    EXPECT_EQ(white->mWidth, 512u);
    EXPECT_EQ(white->mHeight, 512u);
    EXPECT_EQ(white->mD3DFormat, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
    const std::vector<uint32_t> texels = Texels(*white);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0x7FFFFFFFu), 512 * 512);
}

TEST_F(MeshTextureImportTest, OverlayCopiesOpaqueTexelsWhereBothHaveThem) {
    D3DTexture base, overlay;
    Fill(base, 3, 2, {1, 2, 3, 4, 5, 6});
    Fill(overlay, 2, 3, {0x08AA0000u, 0x07BB0000u, 0x00CC0000u, 0xFFDD0000u, 0xFFEE0000u, 0xFFEE0000u});
    D3DMesh::OverlayOpaqueTexels(base, overlay);
    // Overlay rows (08AA 07BB) (00CC FFDD) (FFEE FFEE) over base rows (1 2 3) (4 5 6).
    EXPECT_EQ(Texels(base), (std::vector<uint32_t>{0x08AA0000u, 2, 3, 4, 0xFFDD0000u, 6}));

    // The texels are copied as four bytes: a texture of another format is left alone.
    D3DTexture luminance;
    Fill(luminance, 2, 2, {0xFF101010u, 0xFF101010u, 0xFF101010u, 0xFF101010u});
    ASSERT_TRUE(luminance.ConvertFormat(D3DFMT_A8L8));
    const std::vector<uint32_t> before = Texels(luminance);
    D3DMesh::OverlayOpaqueTexels(luminance, overlay);
    EXPECT_EQ(Texels(luminance), before);
    EXPECT_TRUE(ConsoleSaid("OverlayOpaqueTexels:"));
}

} // namespace
