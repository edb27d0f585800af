// The texture functions (switches, export, re-import) and the mesh's vertex count.
#include <fstream>
#include <string>
#include <vector>

#include "tests/scriptapi/RenderFunctionTestSupport.h"

namespace {

using Results = std::vector<std::string>;

class LuaTextureTest : public RenderFunctionTest {
protected:
    // Gives the first four bytes of a file, or an empty string if it is missing or shorter: a
    // short read sets the stream's fail state, which makes the length 0.
    static std::string Magic(const std::filesystem::path &path) {
        std::ifstream file(path, std::ios::binary);
        char magic[4] = {};
        file.read(magic, 4);
        return std::string(magic, file ? 4 : 0);
    }
};

TEST_F(LuaTextureTest, SwitchesSetTheTexturesFlags) {
    D3DTexture *a = Texture("a.d3dtx");
    // Any extension is replaced by the texture's own, so 'a.tga' reaches a.d3dtx as well.
    Run("TextureSetMipMapping('a', nil) TextureSetFiltering('a.tga', false)");
    EXPECT_FALSE(a->mbIsMipMapped);
    EXPECT_FALSE(a->mbIsFiltered);
    // 0 counts as true in Lua and switches mip mapping back on. A nil texture and an unknown name
    // are ignored, so filtering on a stays off.
    Run("TextureSetMipMapping('a', 0) TextureSetFiltering(nil, true) TextureSetFiltering('missing', true)");
    EXPECT_TRUE(a->mbIsMipMapped);
    EXPECT_FALSE(a->mbIsFiltered);

    Take("ScriptError");
    Run("TextureSetFiltering('a')");
    const Results errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(TextureSetFiltering)Expected 2 arguments, but received 1 arguments"), std::string::npos);
    EXPECT_FALSE(a->mbIsFiltered);

    // A texture that is not loaded yet loads first.
    D3DTexture stored;
    ASSERT_TRUE(stored.Create(4, 4, false, false));
    ASSERT_TRUE(WriteFile("d.d3dtx", stored));
    // The texture exists only as a file so far. Naming it loads it into the cache, and the switch
    // then applies to the loaded object.
    Run("TextureSetMipMapping('d', false)");
    ASSERT_NE(Texture("d.d3dtx"), nullptr);
    EXPECT_FALSE(Texture("d.d3dtx")->mbIsMipMapped);
}

TEST_F(LuaTextureTest, ExportWritesADDSFileOrSaysWhyNot) {
    // A link planted as the export's temporary is passed over, never written through.
    const std::filesystem::path victim =
        mFolder.Path().parent_path() / (mFolder.Path().filename().string() + "_victim");
    // The link points to a file that does not exist, beside the test folder. Writing through it
    // would create that file, which makes the mistake visible.
    std::filesystem::create_symlink(victim, mFolder.Path() / "a.dds.tmp");
    Run("TextureExport('a')");
    EXPECT_EQ(Magic(mFolder.Path() / "a.dds"), "DDS ");
    EXPECT_FALSE(std::filesystem::exists(victim));
    // The link itself must survive too: the export neither replaces nor deletes it. is_symlink
    // looks at the link, while exists follows it to its target.
    EXPECT_TRUE(std::filesystem::is_symlink(mFolder.Path() / "a.dds.tmp"));

    // Has neither an image nor a name of its own, so the message shows empty quotes although the
    // cache knows it as blank.d3dtx.
    auto *blank = new D3DTexture;
    mManager.AddCachedObject("blank.d3dtx", blank, Describe<D3DTexture>());
    Take("Render");
    Run("TextureExport('blank')");
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path() / "blank.dds"));
    EXPECT_EQ(Take("Render"), Results{"Export: texture \"\" has no image to write."});

    // A file that cannot be written is reported.
    std::filesystem::create_directory(mFolder.Path() / "c.dds");
    Run("TextureExport('c')");
    EXPECT_EQ(Take("Render"), Results{"Export: could not write \"c.dds\"."});

    // A record name that leads out of the game's folders writes nothing.
    AddTexture("..\\up.d3dtx");
    Handle<D3DTexture> up;
    up.SetObject(mManager.FindCachedObject("..\\up.d3dtx"));
    ASSERT_NE(up.GetObject(), nullptr);
    // Hands the script the handle itself as a global, so the export works from the record's own
    // name and not from a string in the script.
    ScriptManager::PushValue(ScriptManager::GetLuaState(), &up, Describe<Handle<D3DTexture>>());
    lua_setglobal(ScriptManager::GetLuaState(), "up");
    Take("ScriptError");
    Run("TextureExport(up)");
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path().parent_path() / "up.dds"));
    const Results errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    // The reported name is the record's with its extension changed to .dds; the backslash counts
    // as a folder separator.
    EXPECT_NE(errors[0].find("(TextureExport)File name \"..\\up.dds\" is outside the game's folders!"),
              std::string::npos);
}

TEST_F(LuaTextureTest, ReimportTriesTheImportPathThenTheFallbackFolderAndKeepsTheTextureWhenBothFail) {
    Run("TextureExport('a')");
    const std::filesystem::path source = mFolder.Path() / "a.dds";
    ASSERT_TRUE(std::filesystem::exists(source));
    // The fallback is a Windows path with a drive letter, which is looked up below the test
    // folder, so "C:" is an ordinary folder here. Only b.dds is put there, leaving c without a
    // fallback.
    const std::filesystem::path fallback = mFolder.Path() / "C:" / "Quorvane" / "ArtData" / "UI" / "Kyv";
    std::filesystem::create_directories(fallback);
    std::filesystem::copy_file(source, fallback / "b.dds");

    D3DTexture *a = Texture("a.d3dtx");
    a->mImportName = source.string().c_str();
    // Set against the usual state to show that a re-import replaces the image but keeps the
    // texture's flags, name and import path.
    a->mbIsFiltered = d_bool(false);
    Windows::IDirect3DTexture8 *before = a->GetD3DTexture();
    EXPECT_EQ(Run("return TextureReimport('a')"), Results{"true"});
    EXPECT_NE(a->GetD3DTexture(), before);
    EXPECT_NE(a->GetD3DTexture(), nullptr);
    EXPECT_EQ(a->mImportName, source.string().c_str());
    EXPECT_EQ(a->mName, "a.d3dtx");
    EXPECT_FALSE(a->mbIsFiltered);
    EXPECT_EQ(a->GetLevelCount(), 1);

    D3DTexture *b = Texture("b.d3dtx");
    // Nothing exists at this path, so b.dds is taken from the fallback folder. The import name
    // then changes to the path that worked.
    b->mImportName = "Art\\gone\\b.dds";
    EXPECT_EQ(Run("return TextureReimport('b')"), Results{"true"});
    EXPECT_EQ(b->mImportName, "C:\\Quorvane\\ArtData\\UI\\Kyv\\b.dds");

    D3DTexture *c = Texture("c.d3dtx");
    c->mImportName = "Art/gone/c.dds";
    before = c->GetD3DTexture();
    Take(nullptr);
    Take("Render");
    EXPECT_EQ(Run("return TextureReimport('c')"), Results{"false"});
    EXPECT_EQ(Take(nullptr), Results{"Failed to re-import Art/gone/c.dds"});
    // The two lines show the order of the attempts: the import path first, then the fallback
    // folder with the same file name.
    EXPECT_EQ(Take("Render"), (Results{"Failed to load texture \"Art/gone/c.dds\"",
                                       "Failed to load texture \"C:\\Quorvane\\ArtData\\UI\\Kyv\\c.dds\""}));
    // The old image is given up only once a new one has loaded, so a failed re-import leaves both
    // image and import name as they were.
    EXPECT_EQ(c->GetD3DTexture(), before);
    EXPECT_EQ(c->mImportName, "Art/gone/c.dds");

    EXPECT_EQ(Run("return TextureReimport('missing')"), Results{"false"});

    // An import name that leads out of the game's folder, by its path or by a link, reads nothing.
    const std::filesystem::path outside =
        mFolder.Path().parent_path() / (mFolder.Path().filename().string() + "_art");
    std::filesystem::create_directories(outside);
    // A real, readable image is placed outside, so a false result below comes from refusing the
    // path and not from a missing or broken file.
    std::filesystem::copy_file(source, outside / "d.dds");
    std::filesystem::create_symlink(outside / "d.dds", mFolder.Path() / "linked.dds");
    // Three ways out: an absolute path, a link inside the folder that points outside, and a
    // relative path that climbs with "..". The fallback folder holds no file of these names
    // either.
    for (const std::string &name : {(outside / "d.dds").string(), std::string("linked.dds"),
                                   "..\\" + outside.filename().string() + "\\d.dds"}) {
        SCOPED_TRACE(name);
        c->mImportName = name.c_str();
        EXPECT_EQ(Run("return TextureReimport('c')"), Results{"false"});
        EXPECT_EQ(c->GetD3DTexture(), before);
    }
    // This folder lies beside the test folder, not inside it, so the test removes it itself.
    std::filesystem::remove_all(outside);
}

TEST_F(LuaTextureTest, VertexCountOfAMesh) {
    // The extension may be left out, and a mesh that cannot be found gives 0 rather than nil.
    EXPECT_EQ(Run("return MeshGetVertCount('statue'), MeshGetVertCount('statue.d3dmesh'), MeshGetVertCount('x.d3dmesh')"),
              (Results{"4", "4", "0"}));
    // A mesh without a position stream has no vertices.
    mMesh->SetVertexBuffer(D3DMesh::eSlot_Position, nullptr);
    EXPECT_EQ(Run("return MeshGetVertCount('statue')"), Results{"0"});
}

} // namespace
