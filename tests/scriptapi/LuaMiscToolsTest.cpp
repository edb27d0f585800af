// The authoring tools of the category "LuaMisc": a font from a system face and a mesh converted
// from a working mesh, each written as a resource file of the game's folder.
#include <string>
#include <vector>

#include "render/Font.h"
#include "render/WorkingMesh.h"
#include "scriptapi/ScriptApiHooks.h"
#include "tests/scriptapi/RenderFunctionTestSupport.h"

namespace {

using Results = std::vector<std::string>;

class LuaMiscToolsTest : public RenderFunctionTest {
protected:
    void SetUp() override {
        RenderFunctionTest::SetUp();
        sWindowsMade = 0;
        ScriptApiHooks::Get().createGameWindow = [] { ++sWindowsMade; };
    }
    void TearDown() override {
        ScriptApiHooks::Get() = ScriptApiHooks();
        RenderFunctionTest::TearDown();
    }

    // One triangle whose material draws "a.tga".
    void WriteWorkingMesh(const char *name) {
        WorkingMesh mesh;
        WorkingMesh::Shader shader;
        shader.mDiffuseTexture = "a.tga";
        mesh.AddShader(shader);
        for (const Vector3 &p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}) {
            WorkingMesh::Vertex &vertex = mesh.mVerts.Push_Back();
            vertex.pos = p;
            vertex.normal = Vector3(0, 0, 1);
            vertex.uv.Push_Back(Vector2(p.x, p.y));
        }
        WorkingMesh::Triangle &triangle = mesh.mTriangles.Push_Back();
        triangle.shader = 0;
        triangle.p1_index = 0;
        triangle.p2_index = 1;
        triangle.p3_index = 2;
        ASSERT_TRUE(WriteFile(name, mesh));
    }
    size_t ErrorsWith(const std::string &text) {
        size_t count = 0;
        for (const std::string &line : Take("ScriptError"))
            count += line.find(text) != std::string::npos;
        return count;
    }

    static inline int sWindowsMade = 0;
};

TEST_F(LuaMiscToolsTest, FontCreateWritesTheFontNamedByFaceSizeAndWeight) {
    Take("FileSystem");
    Run("FontCreate('Sans', 12.7, 1)");
    ASSERT_TRUE(std::filesystem::exists(mFolder.Path() / "Sans_12_bold.font"));
    const Results created = Take("FileSystem");
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.back().rfind("Created \"", 0), 0u) << created.back();
    EXPECT_NE(created.back().find("Sans_12_bold.font\"."), std::string::npos) << created.back();
    const Handle<Font> font(String("Sans_12_bold.font"));
    ASSERT_NE(font.GetObject(), nullptr);
    EXPECT_EQ(font->mName, "Sans_12_bold");

    Run("FontCreate('Sans', 9, 0.5)");
    EXPECT_TRUE(std::filesystem::exists(mFolder.Path() / "Sans_9.font"));

    // A wrong count, a face that leads out of the folder and a size no font has make nothing.
    Take("ScriptError");
    Run("FontCreate('Sans', 10)");
    EXPECT_EQ(ErrorsWith("(FontCreate)Expected 3 arguments, but received 2 arguments"), 1u);
    Run("FontCreate('..\\\\Sans', 10, 0)");
    EXPECT_EQ(ErrorsWith("(FontCreate)File name \"..\\Sans_10\" is outside the game's folders!"), 1u);
    Run("FontCreate('Sans', 1e9, 0) FontCreate('Sans', 0, 0)");
    EXPECT_EQ(ErrorsWith("is out of range!"), 2u);
    for (const char *name : {"Sans_10.font", "Sans_1000000000.font", "Sans_0.font"})
        EXPECT_FALSE(std::filesystem::exists(mFolder.Path() / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path().parent_path() / "Sans_10.font"));
}

TEST_F(LuaMiscToolsTest, ConvertWorkingMeshWritesTheMeshAndNamesItsTextures) {
    WriteWorkingMesh("wall.wmesh");
    Take(nullptr);
    EXPECT_EQ(Run("return ConvertWorkingMesh('wall.wmesh', 'out', 1, 0.5, 2)"), (Results{"out.d3dmesh", "a.d3dtx"}));
    EXPECT_EQ(sWindowsMade, 1);
    const Results saved = Take(nullptr);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.back(), "Saved to:\"out.d3dmesh\"");
    ASSERT_TRUE(std::filesystem::exists(mFolder.Path() / "out.d3dmesh"));
    EXPECT_EQ(Run("return MeshGetVertCount('out')"), Results{"3"});
    // With texture names beyond the one expected value, the result check says so.
    EXPECT_EQ(ErrorsWith("(ConvertWorkingMesh)Should have returned 1 values, but is returning 2"), 1u);

    // A missing working mesh, and a mesh name that leads out of the folder, give no result.
    EXPECT_TRUE(Run("return ConvertWorkingMesh('none.wmesh', 'x')").empty());
    EXPECT_EQ(ErrorsWith("(ConvertWorkingMesh)Should have returned 1 values, but is returning 0"), 1u);
    EXPECT_TRUE(Run("return ConvertWorkingMesh('wall.wmesh', '../out.x')").empty());
    EXPECT_EQ(ErrorsWith("(ConvertWorkingMesh)File name \"../out.d3dmesh\" is outside the game's folders!"), 1u);
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path().parent_path() / "out.d3dmesh"));
    EXPECT_EQ(sWindowsMade, 1);
}

} // namespace
