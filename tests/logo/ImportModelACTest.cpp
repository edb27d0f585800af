// The AC3D reader: the subset of the format it reads, and what a damaged model leaves.
#include "LogoTestFolder.h"
#include "logo/Core/LocalizedFile.h"
#include "logo/Core/osExcept.h"
#include "logo/ImportModelAC.h"
#include "logo/Rendering/NamedMeshesGroup.h"
#include "logo/Rendering/StaticMesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects what the reader delivers, in order.
struct Collector : Tovik::ImportModelTargetProtocol {
    // The collector owns the meshes it was handed, so a mesh taken from it must not be used once
    // the collector is gone.
    ~Collector() override {
        for (StaticMesh *mesh : meshes)
            delete mesh;
    }
    // Both lists grow together, so names[i] belongs to meshes[i].
    void AddObject(StaticMesh *mesh, const Tovik::String_ &name) override {
        meshes.push_back(mesh);
        names.push_back(name.CStr());
    }
    std::vector<StaticMesh *> meshes;
    std::vector<std::string> names;
};

// Copies a group's indexes out as 32-bit values, also for a group whose mBPI is 2, so tests
// compare both widths in the same way. A missing group gives an empty list.
std::vector<uint32_t> Indexes(StaticMesh *mesh, uint32_t group) {
    IndexGroup *g = mesh->GetGroup(group);
    if (!g)
        return {};
    const uint32_t *indexes = g->GetIndexes32();
    return std::vector<uint32_t>(indexes, indexes + g->GetCount());
}

// One square with the lines a reader has to get past on its way. "data 12" covers the eleven
// letters and their newline, so a reader that counts wrongly loses its place before "numvert". The
// references are deliberately out of order, 3 1 0 2, so that the test can tell them from plain
// counting.
const char *const kQuad = "AC3Db\n"
                          "MATERIAL \"m\" rgb 1 1 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0 0 0  shi 10  trans 0\n"
                          "OBJECT world\nkids 1\n"
                          "OBJECT poly\nname \"quad\"\ndata 12\nabcdefghijk\ncrease 30\nnumvert 4\n"
                          "0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
                          "numsurf 1\nSURF 0x10\nmat 0\nrefs 4\n3 0 0\n1 0 0\n0 0 0\n2 0 0\nkids 0\n";

class LogoImportModelAC : public ::testing::Test {
protected:
    // The folder path needs its final slash, because the lookup puts the file name directly behind
    // it.
    void SetUp() override { SetLocalizationForTesting((folder.Path() + "/").c_str(), "", ""); }
    void TearDown() override { SetLocalizationForTesting(nullptr, nullptr, nullptr); }

    // Each call overwrites the same model.ac. The path handed to the reader is absolute, so the
    // localized lookup leaves it alone.
    Collector Read(const std::string &text) {
        folder.Write("model.ac", text);
        Collector target;
        Tovik::ImportModelAC(&target).Import((folder / "model.ac").c_str());
        return target;
    }

    LogoTestFolder folder;
};

} // namespace

TEST_F(LogoImportModelAC, APolygonBecomesAFanOfTriangles) {
    Collector target = Read(kQuad);
    ASSERT_EQ(target.meshes.size(), 1u) << "the world object has no vertices and leaves no mesh";
    EXPECT_EQ(target.names[0], "quad");
    StaticMesh *mesh = target.meshes[0];
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    ASSERT_EQ(mesh->GetGroupCount(), 1u);
    // Each triangle starts at the polygon's first reference and takes the next two neighbours: 3 1
    // 0 2 gives (3, 1, 0) and (3, 0, 2). A polygon of n references therefore gives n - 2
    // triangles.
    EXPECT_EQ(Indexes(mesh, 0), (std::vector<uint32_t>{3, 1, 0, 3, 0, 2}));
    // Four vertices fit 2-byte indexes. The test with 70000 vertices below shows the switch to 4
    // bytes.
    EXPECT_EQ(mesh->GetGroup(0)->mBPI, 2u);
    EXPECT_EQ(mesh->GetGroup(0)->mPrimitiveType, 1u);
    EXPECT_NE(mesh->GetNormals(), nullptr);
    // Positions are three floats per vertex, so 3 * 2 + 1 is the y of vertex 2, the corner "1 1
    // 0".
    EXPECT_FLOAT_EQ(mesh->GetPositions()[3 * 2 + 1], 1.0f);
}

TEST_F(LogoImportModelAC, AMissingNameIsLookedUpWithItsExtension) {
    folder.Write("pelLogo.ac", kQuad);
    Collector target;
    {
        // Only "pelLogo.ac" exists in this folder, so the bare name has to fail before the
        // extension is tried.
        WorkingFolder work(folder.Path());
        Tovik::ImportModelAC(&target).Import("pelLogo");
    }
    EXPECT_EQ(target.names, std::vector<std::string>{"quad"});
    Collector nothing;
    // This local is destroyed before the fixture's folder, so the process has left the folder by
    // the time it is removed.
    WorkingFolder work(folder.Path());
    EXPECT_THROW(Tovik::ImportModelAC(&nothing).Import("absent"), Tovik::osExcept);
    EXPECT_TRUE(nothing.meshes.empty());
}

TEST_F(LogoImportModelAC, OddButReadableObjects) {
    // The first object announces four surfaces and keeps two. The references of a dropped surface
    // must still be read past, or the next SURF line would not be found.
    Collector target = Read("AC3Db\n"
                            "OBJECT poly\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 4\n"
                            "SURF 0x22\nmat 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\n" // hexadecimal: read as 0
                            "SURF 2\nmat 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\n"    // an open line: dropped
                            "SURF 0\nmat 0\nrefs 2\n0 0 0\n1 0 0\n"            // too few: dropped
                            "SURF 1\nmat 0\nrefs 3\n2 0 0\n1 0 0\n0 0 0\n"     // a closed line: kept
                            "kids x\nkids 0\n"
                            "OBJECT poly\nname \"two words\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 0\nkids 0\n");
    ASSERT_EQ(target.meshes.size(), 2u);
    EXPECT_EQ(target.names[0], "") << "no name line";
    // The first three indexes come from the first surface and the last three, in reverse order,
    // from the closed line. Both land in the same group.
    EXPECT_EQ(Indexes(target.meshes[0], 0), (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}))
        << "hexadecimal flags read as 0: a polygon; \"kids\" without a number does not end the object";
    EXPECT_EQ(target.names[1], "two") << "a quoted name with a space keeps its first word";
    ASSERT_EQ(target.meshes[1]->GetGroupCount(), 1u) << "numsurf 0 gives one empty group";
    EXPECT_EQ(target.meshes[1]->GetGroup(0)->GetCount(), 0u);
}

TEST_F(LogoImportModelAC, DamagedObjectsAreLeftOutAndTheRestIsRead) {
    // A sound object placed behind each damaged one. Finding it shows that the reader picks up
    // again at the next object and that a huge count does not swallow what follows. It has no
    // "mat" line, so that line is optional.
    const std::string good = "OBJECT poly\nname \"good\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\n"
                             "numsurf 1\nSURF 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n";
    // With three vertices the valid references are 0 to 2, so 3 is the smallest one that is too
    // large. The counts of a billion and more must be refused against what the file can hold, not
    // used to reserve memory.
    const struct {
        const char *what;
        std::string object;
    } cases[] = {
        {"a reference past the vertices",
         "OBJECT poly\nname \"bad\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0\nrefs 3\n0 0 0\n1 0 0\n3 0 0\nkids 0\n"},
        {"a negative reference",
         "OBJECT poly\nname \"bad\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0\nrefs 3\n0 0 0\n-1 0 0\n2 0 0\nkids 0\n"},
        {"references before any vertex", "OBJECT poly\nname \"bad\"\nnumsurf 1\nSURF 0\nrefs 3\n0 0 0\n0 0 0\n0 0 0\nkids 0\n"},
        {"a reference that does not read",
         "OBJECT poly\nname \"bad\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0\nrefs 3\n0 0 0\nx 0 0\n2 0 0\nkids 0\n"},
        {"a vertex that does not read", "OBJECT poly\nname \"bad\"\nnumvert 3\n0 0 0\n1 zero 0\n0 1 0\nkids 0\n"},
        {"a vertex count beyond the file", "OBJECT poly\nname \"bad\"\nnumvert 2000000000\n0 0 0\nkids 0\n"},
        {"a negative vertex count", "OBJECT poly\nname \"bad\"\nnumvert -4\nkids 0\n"},
        {"a surface count beyond the file",
         "OBJECT poly\nname \"bad\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1000000000\nkids 0\n"},
        {"a reference count beyond the file",
         "OBJECT poly\nname \"bad\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\nnumsurf 1\nSURF 0\nrefs 2000000000\n0 0 0\nkids 0\n"},
        {"a data length beyond the file", "OBJECT poly\nname \"bad\"\ndata 99999\nab\nkids 0\n"},
    };
    for (const auto &c : cases) {
        Collector target = Read("AC3Db\n" + c.object + good);
        EXPECT_EQ(target.names, std::vector<std::string>{"good"}) << c.what;
        // The check above does not stop the test, so this guard keeps a case that delivered
        // nothing from indexing an empty list, and the remaining cases still run.
        if (!target.meshes.empty()) {
            EXPECT_EQ(Indexes(target.meshes[0], 0), (std::vector<uint32_t>{0, 1, 2})) << c.what;
        }
    }
}

TEST_F(LogoImportModelAC, BytesNoTextHoldsAreReportedAtTheFirstWhileUtf8NamesAreText) {
    const std::string named = "AC3Db\nOBJECT poly\nname \"caf\xC3\xA9\"\nnumvert 3\n0 0 0\n1 0 0\n0 1 0\n"
                              "numsurf 1\nSURF 0\nrefs 3\n0 0 0\n1 0 0\n2 0 0\nkids 0\n";
    const struct {
        const char *what;
        // A std::string keeps its length, so the case made of sixteen zero bytes reaches the file
        // whole.
        std::string text;
        std::string line; // empty: no error
    } cases[] = {
        {"a UTF-8 name", named, ""},
        {"a flipped byte", named.substr(0, 40) + "\xCF" + named.substr(41), "byte 40 is not text"},
        {"a lead byte without its continuation", named.substr(0, 40) + "\xC3" + named.substr(40), "byte 40 is not text"},
        {"zeros", std::string(16, '\0'), "byte 0 is not text"},
    };
    for (const auto &c : cases) {
        ::testing::internal::CaptureStderr();
        // The model itself does not matter here. The report goes to the error stream and no
        // exception is expected, so the capture surrounds just this call.
        Read(c.text);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.line.empty())
            EXPECT_EQ(err.find("is not text"), std::string::npos) << c.what << ": " << err;
        else
            EXPECT_NE(err.find(c.line), std::string::npos) << c.what << ": " << err;
    }
}

TEST_F(LogoImportModelAC, IndexesPast65535Take32Bits) {
    const int32_t vertices = 70000;
    std::string text = "AC3Db\nOBJECT poly\nname \"big\"\nnumvert " + std::to_string(vertices) + "\n";
    // Eight bytes are reserved for each six-byte vertex line, so the loop appends without moving
    // the text.
    text.reserve(static_cast<size_t>(vertices) * 8);
    for (int32_t i = 0; i < vertices; ++i)
        text += "0 0 0\n";
    text += "numsurf 1\nSURF 0\nrefs 4\n0 0 0\n65535 0 0\n65536 0 0\n69999 0 0\nkids 0\n";
    Collector target = Read(text);
    ASSERT_EQ(target.meshes.size(), 1u);
    EXPECT_EQ(target.meshes[0]->GetGroup(0)->mBPI, 4u);
    // The same fan as before, on both sides of the 16-bit limit. Cut to 16 bits, 65536 would
    // become 0 and 69999 would become 4463, so a wrong width shows up in the values.
    EXPECT_EQ(Indexes(target.meshes[0], 0), (std::vector<uint32_t>{0, 65535, 65536, 0, 65536, 69999}));
}

TEST_F(LogoImportModelAC, TheSampleLogoHasEveryObjectTheAnimationDraws) {
    // The real mesh group takes the collector's place as the target, so this also covers its
    // lookup by name.
    NamedMeshesGroup group;
    Tovik::ImportModelAC(&group).Import(SAMPLE_FOLDER "/pelLogo");
    for (const char *name : {"boxStart", "box", "ambientNoTex", "ambientTex", "arrow", "letter1", "letter2", "letter3",
                             "letter4", "letter5", "letter6", "letter7", "wholeSet"}) {
        StaticMesh *mesh = group.GetMesh(name, 0);
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_GE(mesh->GetVertexCount(), 3) << name;
        // Index 1 would be a second mesh under the same name; each of these names has just one.
        EXPECT_EQ(group.GetMesh(name, 1), nullptr) << name;
    }
    EXPECT_EQ(group.GetMesh("box", 0)->GetVertexCount(), 4);
    EXPECT_EQ(group.GetMesh("boxStart", 0)->GetVertexCount(), 4);
}

TEST(LogoImportModelACQuotes, StripQuotesRemovesOnePairAtMost) {
    const struct {
        const char *in, *out;
    } cases[] = {{"\"box\"", "box"}, {"\"two", "two"}, {"x\"", "x"}, {"\"\"", ""}, {"\"", ""}, {"\"\"a\"\"", "\"a\""}};
    for (const auto &c : cases) {
        // The quotes are removed in place, so each literal is first copied into a writable buffer.
        // The longest input has five characters.
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.in);
        Tovik::ImportModelAC::StripQuotes(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}
