// Writes the fuzz targets' seeds, each through the engine's own writer or copied from the sample
// game (whose files the project's tools wrote), into FOLDER/<target>/. The seeds of a target that
// picks its reader by the first byte start with that byte.
//
//     MakeFuzzSeeds FOLDER
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stb_image_write.h>
#include <string>
#include <utility>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirectSoundImp.h"
#include "animation/StyleGuide.h"
#include "chore/Chore.h"
#include "dialog/LanguageDatabase.h"
#include "platform/CoreFoundation/PropertyList.h"
#include "render/D3DTexture.h"
#include "resource/QVArchive.h"
#include "resource/SaveGame.h"
#include "resource/SaveGameHooks.h"
#include "scene/WalkBoxes.h"
#include "meta/SerializedVersionInfo.h"
#include "script/InputMapper.h"
#include "script/Rule.h"
#include "script/Rules.h"
#include "script/ScriptManager.h"
#include "tests/fuzz/FuzzContent.h"
#include "tests/fuzz/FuzzResources.h"
#include "tests/fuzz/FuzzScript.h"
#include "tests/fuzz/FuzzWorld.h"
#include "tests/platform/ImageImport/OddImageFixture.h"
#include "tests/tools/content/BdfFixtures.h"
#include "tests/tools/sound/WaveFixtures.h"
#include "tools/sound/SoundEncoding.h"

namespace fs = std::filesystem;

namespace {

fs::path gOutput;

// Copies a file the writers made in the scratch folder into the target's seed folder.
void Keep(const std::string &target, const std::string &made, const std::string &seed) {
    const fs::path folder = gOutput / target;
    fs::create_directories(folder);
    fs::copy_file(fs::path(fuzz::Folder()) / made, folder / seed, fs::copy_options::overwrite_existing);
}

// Writes the bytes as a seed of the target, after the byte that picks its reader (none: -1).
void KeepBytes(const std::string &target, const std::string &seed, int reader, const std::string &bytes) {
    const fs::path folder = gOutput / target;
    fs::create_directories(folder);
    std::string file = reader < 0 ? std::string() : std::string(1, static_cast<char>(reader));
    file += bytes;
    FILE *out = std::fopen((folder / seed).c_str(), "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::perror(seed.c_str());
        std::exit(1);
    }
}

std::string ReadBytes(const fs::path &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string bytes;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

// A file of the sample game as a seed of the target's reader.
void KeepSample(const std::string &target, int reader, const std::string &name) {
    KeepBytes(target, name, reader, ReadBytes(fs::path(SAMPLE_FOLDER) / name));
}

// A file the writers made in the scratch folder as a seed of the target's reader.
void KeepMade(const std::string &target, int reader, const std::string &made, const std::string &seed) {
    KeepBytes(target, seed, reader, ReadBytes(fs::path(fuzz::Folder()) / made));
}

void WriteText(const std::string &name, const std::string &text) {
    FILE *file = std::fopen((fuzz::Folder() + "/" + name).c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

String Scratch(const std::string &name) { return String((fuzz::Folder() + "/" + name).c_str()); }

template <class T> void WriteObject(const std::string &name, T &object, bool enciphered = true) {
    MetaStream stream;
    if (!stream.Open(Scratch(name), MetaStream::eMode_Write)) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        std::exit(1);
    }
    stream.mbEncrypted = enciphered;
    fuzz::Serialize(object, stream);
    stream.Close();
}

void MetaStreams() {
    fuzz::StreamContent sample = fuzz::SampleContent();
    fuzz::StreamContent empty;
    // Long enough for blocks of every cipher kind (a Blowfish block every 64, a stored one at 100).
    fuzz::StreamContent longer = fuzz::SampleContent();
    longer.mText = String(std::string(7000, 'x').c_str());
    struct Seed {
        const char *name;
        fuzz::StreamContent *content;
    } seeds[] = {{"sample", &sample}, {"empty", &empty}, {"long", &longer}};
    for (bool enciphered : {false, true}) {
        for (const Seed &seed : seeds) {
            MetaStream stream;
            if (!stream.Open(Scratch("seed.stream"), MetaStream::eMode_Write))
                std::exit(1);
            stream.mbEncrypted = enciphered;
            seed.content->Serialize(stream);
            stream.Close();
            Keep(enciphered ? "meta_stream_enciphered" : "meta_stream", "seed.stream", seed.name);
        }
    }
}

void VersionFiles() {
    fs::create_directories(fs::path(fuzz::Folder()) / "Meta");
    MetaClassDescription *classes[] = {fuzz::Describe<SerializedVersionInfo::MemberDesc>(),
                                       fuzz::Describe<PropertySet>(), fuzz::Describe<SaveGame>()};
    int index = 0;
    for (MetaClassDescription *description : classes) {
        SerializedVersionInfo *info = SerializedVersionInfo::GetCompiledVersionInfo(description);
        info->Save();
        Keep("version_file", "Meta/" + std::string(info->mFileName.c_str()), "layout" + std::to_string(index++));
    }
}

void PropertySets() {
    PropertySet parent;
    parent.SetKeyValue("inherited", int32_t(7));
    WriteObject("parent.prop", parent);
    PropertySet set;
    fuzz::SetSampleKeys(set);
    set.mParentList.emplace_back();
    set.mParentList.back() = String("parent.prop");
    WriteObject("child.prop", set);
    Keep("property_set", "child.prop", "child");
    Keep("property_set", "parent.prop", "parent");
    PropertySet plain;
    fuzz::SetSampleKeys(plain);
    WriteObject("plain.prop", plain, false);
    Keep("property_set", "plain.prop", "plain");
}

void Archive() {
    WriteText("game.lua", "print('hello')\n");
    fs::create_directories(fs::path(fuzz::Folder()) / "props");
    PropertySet set;
    fuzz::SetSampleKeys(set);
    WriteObject("props/sample.prop", set);
    QVArchive archive;
    archive.mPath = Scratch("seed.qvarch");
    archive.QueueFile(Scratch("game.lua"), 0);
    archive.QueueFile(Scratch("props/sample.prop"), 0);
    archive.QueueFile(Scratch("parent.prop"), 3);
    if (!archive.AddQueuedFiles())
        std::exit(1);
    Keep("archive", "seed.qvarch", "three");
    QVArchive empty;
    empty.mPath = Scratch("empty.qvarch");
    if (!empty.AddQueuedFiles())
        std::exit(1);
    Keep("archive", "empty.qvarch", "empty");
}

void SaveGames() {
    fuzz::Resources resources;
    SaveGameHooks &hooks = SaveGameHooks::Get();
    hooks.currentScriptName = [] { return String("game.lua"); };
    hooks.collectAgentInfo = [](DCArray<SaveGame::AgentInfo> &entries) {
        SaveGame::AgentInfo &free = entries.Push_Back();
        free.mAgentName = String("walker");
        free.mPosition = Vector3(1.0f, 0.0f, -2.0f);
        free.mQuaternion = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        SaveGame::AgentInfo &held = entries.Push_Back();
        held.mAgentName = String("lamp");
        held.mbAttached = d_bool(true);
        held.mAttachedToAgent = String("walker");
        held.mAttachedToNode = String("hand");
    };
    Handle<PropertySet> runtime = SaveGame::GetRuntimeProperties(String("runtime.prop"));
    fuzz::SetSampleKeys(*runtime.GetObject());
    Handle<PropertySet> changed{String("child.prop")};
    if (PropertySet *set = changed.GetObject()) {
        set->mPropertyFlags.mFlags |= SaveGame::kChangedByScriptFlag;
        set->SetKeyValue("count", int32_t(4));
    }
    String name("seed.save");
    if (!SaveGame::Save(name))
        std::exit(1);
    hooks = SaveGameHooks();
    Keep("save_game", "seed.save", "sample");
}

void Scripts() {
    fuzz::Resources resources;
    WriteText("story.lua", "local count = 0\n"
                           "function Step(n)\n"
                           "  for i = 1, n do count = count + i end\n"
                           "  return string.format('%d steps', count)\n"
                           "end\n"
                           "print(Step(4))\n");
    ScriptManager::WriteEncryptedScript(String("story.lua"));
    Keep("enciphered_script", "story.lenc", "story");
}


// A small truecolour TGA with alpha, rows from the top.
std::string SmallTga(int width, int height) {
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = static_cast<char>(width);
    file[14] = static_cast<char>(height);
    file[16] = 32;
    file[17] = 0x28;
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < 4; ++c)
            file.push_back(static_cast<char>((i * 37 + c * 64) & 0xFF));
    return file;
}

// A small picture in each of the other formats the image decoder reads, by stb's writer.
std::vector<std::pair<std::string, std::string>> SmallImages() {
    const int width = 5, height = 3;
    std::string rgba;
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < 4; ++c)
            rgba.push_back(static_cast<char>((i * 53 + c * 71) & 0xFF));
    std::vector<std::pair<std::string, std::string>> images;
    const auto collect = [](void *context, void *data, int size) {
        static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<size_t>(size));
    };
    std::string png, bmp, jpg;
    stbi_write_png_to_func(collect, &png, width, height, 4, rgba.data(), width * 4);
    stbi_write_bmp_to_func(collect, &bmp, width, height, 4, rgba.data());
    stbi_write_jpg_to_func(collect, &jpg, width, height, 4, rgba.data(), 80);
    if (png.empty() || bmp.empty() || jpg.empty())
        std::exit(1);
    images.emplace_back("small.png", png);
    images.emplace_back("small.bmp", bmp);
    images.emplace_back("small.jpg", jpg);
    // Binary PNM, which the importer reads by its own code: grey of 8-bit samples, colour of 16.
    for (const bool wide : {false, true}) {
        const int channels = wide ? 3 : 1;
        std::string pnm = std::string(wide ? "P6" : "P5") + "\n# seed\n" + std::to_string(width) + " " +
                          std::to_string(height) + "\n" + (wide ? "65535" : "255") + "\n";
        for (int i = 0; i < width * height * channels; ++i) {
            if (wide)
                pnm.push_back(static_cast<char>((i * 97) & 0xFF));
            pnm.push_back(static_cast<char>((i * 53) & 0xFF));
        }
        images.emplace_back(wide ? "small16.ppm" : "small8.pgm", pnm);
    }
    // Images that once went wrong: metadata holding a table's marker, a white matte taken out past
    // a byte, a cut BMP, a vast HDR header, a PPM whose sample bytes wrap, and more below.
    const auto text = [](const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); };
    images.emplace_back("metadata.jpg", text(odd_image_fixture::WithMetadata(std::vector<uint8_t>(jpg.begin(), jpg.end()))));
    images.emplace_back("blended.psd", text(odd_image_fixture::RgbaPsd({0, 0, 0, 128})));
    images.emplace_back("cut.bmp", bmp.substr(0, bmp.size() - 2));
    images.emplace_back("vast.hdr", text(odd_image_fixture::VastHdr()));
    images.emplace_back("wrapping.ppm", text(odd_image_fixture::WrappingPpm()));
    // Formats the import does not read, cut; PSDs cut in a sample and vast; a vast JPEG; a PNG too large to
    // decode; forms the decoder does not read; BMPs from the top, under an OS/2 header and without
    // their last padding; GIF canvases larger than their image, of a few bytes and vast.
    using odd_image_fixture::Bmp;
    using odd_image_fixture::BmpLayout;
    const std::vector<std::vector<uint8_t>> rows = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};
    std::vector<uint8_t> unpadded = Bmp(BmpLayout{40, 2, 2, 24, 0, {}, {}}, rows);
    unpadded.erase(unpadded.end() - 2, unpadded.end()); // the last row's padding
    std::vector<uint32_t> palette(256, 0x808080u);
    palette[255] = 0xFF0000u;
    images.emplace_back("cut.pic", text(odd_image_fixture::CutPic()));
    images.emplace_back("cut_runs.hdr", text(odd_image_fixture::CutRunHdr()));
    images.emplace_back("cut_alpha16.psd", text(odd_image_fixture::CutAlphaPsd()));
    images.emplace_back("vast_cut.psd", text(odd_image_fixture::VastCutPsd()));
    images.emplace_back("grey.psd", text(odd_image_fixture::PsdHeader(1, 2, 2, 8, 1)));
    images.emplace_back("vast16.png", text(odd_image_fixture::VastPng16()));
    images.emplace_back("arithmetic.jpg", text(odd_image_fixture::ArithmeticJpeg()));
    images.emplace_back("vast.jpg", text(odd_image_fixture::VastJpeg()));
    images.emplace_back("runs.bmp", text(odd_image_fixture::RleBmp()));
    images.emplace_back("top_down24.bmp", text(Bmp(BmpLayout{40, 2, -2, 24, 0, {}, {}}, rows)));
    images.emplace_back("top_down16.bmp", text(Bmp(BmpLayout{40, 2, -2, 16, 3, {0xF800, 0x07E0, 0x001F}, {}},
                                                   {{0x00, 0xF8, 0xE0, 0x07}, {0x1F, 0x00, 0xFF, 0xFF}})));
    images.emplace_back("top_down8.bmp", text(Bmp(BmpLayout{40, 2, -2, 8, 0, {}, {0xFF0000, 0xFF00, 0xFF, 0xFFFFFF}},
                                                  {{0, 1}, {2, 3}})));
    images.emplace_back("os2_24.bmp", text(Bmp(BmpLayout{12, 2, 2, 24, 0, {}, {}}, rows)));
    images.emplace_back("os2_8.bmp", text(Bmp(BmpLayout{12, 2, 2, 8, 0, {}, palette}, {{255, 0}, {1, 255}})));
    images.emplace_back("unpadded.bmp", text(unpadded));
    images.emplace_back("canvas.gif", text(odd_image_fixture::CanvasGif(1000, 1000)));
    images.emplace_back("vast_canvas.gif", text(odd_image_fixture::CanvasGif(16384, 16384)));
    return images;
}

// A ".d3dtx" written with a DDS image, its image replaced by the other file: the members that
// precede the image stay, the image's byte count says the new length.
std::string WithImage(const std::string &d3dtx, const std::string &image) {
    const size_t dds = d3dtx.find("DDS |");
    if (dds == std::string::npos || dds < 4)
        std::exit(1);
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(static_cast<uint8_t>(d3dtx[dds - 4 + static_cast<size_t>(i)])) << (8 * i);
    if (dds + length > d3dtx.size())
        std::exit(1);
    std::string out = d3dtx.substr(0, dds - 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(image.size() >> (8 * i)));
    return out + image + d3dtx.substr(dds + length);
}

void Textures() {
    fuzz::World world;
    D3DTexture solid;
    solid.CreateSolidColor(Color(1.0f, 0.5f, 0.25f, 1.0f));
    solid.mName = "solid.d3dtx";
    WriteObject("solid.d3dtx", solid, false);
    KeepMade("texture", 0, "solid.d3dtx", "solid.d3dtx");
    D3DTexture empty;
    empty.mName = "empty.d3dtx";
    WriteObject("empty.d3dtx", empty);
    KeepMade("texture", 0, "empty.d3dtx", "empty.d3dtx");
    KeepSample("texture", 0, "brick.d3dtx");
    if (solid.Export(Scratch("solid.dds").c_str()) != 0)
        std::exit(1);
    KeepMade("texture", 1, "solid.dds", "solid.dds");
    KeepBytes("texture", "small.tga", 1, SmallTga(3, 2));
    const std::string solidFile = ReadBytes(fs::path(fuzz::Folder()) / "solid.d3dtx");
    for (const auto &[name, bytes] : SmallImages()) {
        KeepBytes("texture", name, 1, bytes);
        KeepBytes("logo", name, 1, bytes);
        if (name.find(".p") != std::string::npos)
            KeepBytes("texture", name + ".d3dtx", 0, WithImage(solidFile, bytes));
    }
    KeepSample("texture", 2, "DejaVuSans_12.font");
    KeepBytes("texture", "DejaVuSans_12.headless.font", 3, ReadBytes(fs::path(SAMPLE_FOLDER) / "DejaVuSans_12.font"));
    // The logo's textures are TGA files too.
    KeepBytes("logo", "small.tga", 1, SmallTga(3, 2));
    KeepSample("logo", 0, "pelLogo.ac");
}

void Meshes() {
    for (const char *name : {"hero.d3dmesh", "room.d3dmesh"})
        KeepSample("mesh", 0, name);
    for (const char *name : {"hero.wmesh", "room.wmesh"})
        KeepSample("mesh", 1, name);
}

void Animations() {
    KeepSample("animation", 0, "hero.skl");
    for (const char *name : {"hero_nod.anm", "hero_walk.anm"})
        KeepSample("animation", 1, name);
    for (const char *name : {"hero_nod.chore", "hero_walk.chore"})
        KeepSample("animation", 2, name);
    StyleGuide guide;
    ActingPaletteClass &palettes = guide.mPaletteClasses.Push_Back();
    palettes.mKeywords.Push_Back() = String("happy");
    ActingPalette &palette = palettes.mPalettes.Push_Back();
    palette.mAnimsOrChores.Push_Back().mhChore = Handle<Chore>(String("hero_nod.chore"));
    guide.SetDefPaletteClassIndex(0);
    WriteObject("guide.style", guide);
    KeepMade("animation", 3, "guide.style", "guide.style");
}

void Dialogs() {
    KeepSample("dialog", 0, "sample.dlg");
    KeepSample("dialog", 1, "game.langdb");
    KeepSample("dialog", 2, "sample.aam");
    // The sample database in its text form, written by the database itself.
    fuzz::World world;
    fs::copy_file(fs::path(SAMPLE_FOLDER) / "game.langdb", fs::path(fuzz::Folder()) / "game.langdb",
                  fs::copy_options::overwrite_existing);
    Handle<LanguageDatabase> database{String("game.langdb")};
    if (!database.GetObject() || !database.GetObject()->ExportText(Scratch("game.txt")))
        std::exit(1);
    KeepMade("script_text", 2, "game.txt", "game.txt");
    const char *values[] = {"12", "-3.5e2", "true", "1.0 2.0 -3.5", "0 0 0.7071 0.7071", "hero_nod.chore",
                            "hero_nod.anm", "agent_hero.prop", "4294967295"};
    int index = 0;
    for (const char *value : values)
        KeepBytes("script_text", "value" + std::to_string(index++), 0, value);
    const char *lines[] = {"[pause] Well met, traveller. <<id:1234>>", "name: value [aside] <<id:7>> <<id:8>>",
                           "[a]b]c[d <<id:99999999999>> <<x:1>>"};
    index = 0;
    for (const char *line : lines)
        KeepBytes("script_text", "line" + std::to_string(index++), 1, line);
}

// Walk boxes stored as quads (a floor of columns x rows unit squares), written member by member:
// the walk boxes' own serialize would write the triangles it makes of them.
void WriteFloorOfQuads(const std::string &name, int columns, int rows) {
    WalkBoxes boxes;
    const auto vertex = [columns](int column, int row) { return row * (columns + 1) + column; };
    for (int row = 0; row <= rows; ++row)
        for (int column = 0; column <= columns; ++column)
            boxes.mVerts.Push_Back().mPos = Vector3(static_cast<float>(column), 0.0f, static_cast<float>(row));
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            boxes.mQuads.Push_Back().mVerts = SArray<int, 4>{
                {vertex(column, row), vertex(column + 1, row), vertex(column, row + 1), vertex(column + 1, row + 1)}};
    MetaStream stream;
    if (!stream.Open(Scratch(name), MetaStream::eMode_Write))
        std::exit(1);
    Meta::MetaOperation_Serialize(&boxes, fuzz::Describe<WalkBoxes>(), nullptr, &stream);
    stream.Close();
}

void Scenes() {
    KeepSample("scene", 0, "room.scene");
    KeepSample("scene", 1, "room.wbox");
    WriteFloorOfQuads("floor.wbox", 16, 16);
    KeepMade("scene", 1, "floor.wbox", "floor_of_quads.wbox");
}

void Sounds() {
    fuzz::World world;
    const std::vector<int16_t> music = SoundEncoding::Tone(8000, 1, 0.25f, 440.0f, 0.5f);
    const std::vector<uint8_t> ogg = SoundEncoding::EncodeOgg(music, 1, 8000, 0.0f);
    if (ogg.empty() || !SoundEncoding::WriteAud(Scratch("tone.aud").c_str(), ogg, 1, 8000, 0.25f))
        std::exit(1);
    KeepMade("sound", 0, "tone.aud", "tone.aud");
    int32_t frameSize = 0;
    const auto packets = SoundEncoding::EncodeSpeex(SoundEncoding::Tone(8000, 1, 0.2f, 300.0f, 0.5f), 0, 6, &frameSize);
    for (bool encipher : {false, true}) {
        if (packets.empty() || !SoundEncoding::WriteVox(Scratch("line.vox").c_str(), packets, 0, 8000, frameSize, encipher))
            std::exit(1);
        KeepMade("sound", 1, "line.vox", encipher ? "enciphered.vox" : "plain.vox");
    }
}

// Appends the value's low `bytes` bytes, most significant first, as TrueType stores numbers.
void PutBig(std::string &out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// A TrueType font of the fewest tables FreeType reads: an empty glyph 0, a square for 'A' and a
// triangle for 'B', 1000 units to the em, 800 above the baseline and 200 below.
std::string SmallTrueType() {
    // Each outline's points from the previous one (the first from the origin), all on the curve.
    const std::vector<std::vector<std::pair<int, int>>> outlines = {
        {}, {{100, 0}, {400, 0}, {0, 700}, {-400, 0}}, {{50, 0}, {500, 0}, {-250, 700}}};
    std::string glyf, loca, hmtx;
    for (const auto &points : outlines) {
        PutBig(loca, static_cast<uint32_t>(glyf.size() / 2), 2);
        PutBig(hmtx, 600, 2);
        PutBig(hmtx, points.empty() ? 0 : static_cast<uint32_t>(points[0].first), 2);
        if (points.empty())
            continue;
        PutBig(glyf, 1, 2); // one contour
        int x = 0, y = 0, xMin = 1 << 30, yMin = 1 << 30, xMax = -(1 << 30), yMax = -(1 << 30);
        for (const auto &[dx, dy] : points) {
            x += dx;
            y += dy;
            xMin = std::min(xMin, x);
            yMin = std::min(yMin, y);
            xMax = std::max(xMax, x);
            yMax = std::max(yMax, y);
        }
        for (const int bound : {xMin, yMin, xMax, yMax})
            PutBig(glyf, static_cast<uint32_t>(bound), 2);
        PutBig(glyf, static_cast<uint32_t>(points.size() - 1), 2); // the contour's last point
        PutBig(glyf, 0, 2);                                          // no instructions
        glyf.append(points.size(), '\x01');                         // on the curve, 16-bit deltas
        for (const auto &point : points)
            PutBig(glyf, static_cast<uint32_t>(point.first), 2);
        for (const auto &point : points)
            PutBig(glyf, static_cast<uint32_t>(point.second), 2);
        if (glyf.size() % 2)
            glyf.push_back('\0');
    }
    PutBig(loca, static_cast<uint32_t>(glyf.size() / 2), 2);
    const uint32_t glyphs = static_cast<uint32_t>(outlines.size());
    std::string head;
    PutBig(head, 0x00010000, 4); // version
    PutBig(head, 0x00010000, 4); // the font's revision
    PutBig(head, 0, 4);          // checksum adjustment
    PutBig(head, 0x5F0F3CF5, 4); // magic number
    PutBig(head, 0x000B, 2);     // flags
    PutBig(head, 1000, 2);       // units to the em
    head.append(16, '\0');       // created and modified
    for (const int bound : {0, 0, 600, 700})
        PutBig(head, static_cast<uint32_t>(bound), 2);
    for (const uint32_t value : {0u, 8u, 2u, 0u, 0u}) // style, smallest size, direction, short loca, format
        PutBig(head, value, 2);
    std::string hhea;
    PutBig(hhea, 0x00010000, 4);
    for (const int value : {800, -200, 0, 600, 0, 0, 600, 1, 0, 0, 0, 0, 0, 0, 0})
        PutBig(hhea, static_cast<uint32_t>(value), 2);
    PutBig(hhea, glyphs, 2); // every glyph with its own advance
    std::string maxp;
    PutBig(maxp, 0x00010000, 4);
    PutBig(maxp, glyphs, 2);
    for (const uint32_t value : {4u, 1u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        PutBig(maxp, value, 2);
    // Unicode to glyphs: 'A' and 'B' to 1 and 2 (format 4, one segment and the closing one).
    std::string cmap;
    for (const uint32_t value : {0u, 1u, 3u, 1u})
        PutBig(cmap, value, 2);
    PutBig(cmap, 12, 4);
    for (const uint32_t value : {4u, 32u, 0u, 4u, 4u, 1u, 0u, 0x42u, 0xFFFFu, 0u, 0x41u, 0xFFFFu,
                                 static_cast<uint32_t>(1 - 0x41) & 0xFFFFu, 1u, 0u, 0u})
        PutBig(cmap, value, 2);
    const std::vector<std::pair<const char *, std::string>> tables = {
        {"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
        {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    std::string font;
    PutBig(font, 0x00010000, 4);
    for (const uint32_t value : {static_cast<uint32_t>(tables.size()), 64u, 2u, 48u})
        PutBig(font, value, 2);
    std::string data;
    const size_t start = 12 + 16 * tables.size();
    for (const auto &[tag, table] : tables) {
        std::string padded = table;
        padded.append((4 - padded.size() % 4) % 4, '\0');
        uint32_t sum = 0;
        for (size_t i = 0; i < padded.size(); i += 4)
            sum += static_cast<uint32_t>(static_cast<uint8_t>(padded[i])) << 24 |
                   static_cast<uint32_t>(static_cast<uint8_t>(padded[i + 1])) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(padded[i + 2])) << 8 |
                   static_cast<uint8_t>(padded[i + 3]);
        font.append(tag, 4);
        PutBig(font, sum, 4);
        PutBig(font, static_cast<uint32_t>(start + data.size()), 4);
        PutBig(font, static_cast<uint32_t>(table.size()), 4);
        data += padded;
    }
    return font + data;
}

// The converters' inputs: bitmap fonts made here and two of the system's (xfonts-base, which the
// tests install), and a small TrueType font, each after the byte of the size it is drawn at; wave
// files of several layouts and rates, as sounds and as voice lines; the small images; an Ogg Vorbis
// tone.
void Converters() {
    for (const int points : {1, 12, 40})
        KeepBytes("converters", "small_" + std::to_string(points) + ".ttf", 0,
                  std::string(1, static_cast<char>(points)) + SmallTrueType());
    // Heights and the point sizes that draw them at 96 pixels per inch.
    for (const auto &[pixels, points] : {std::pair{10, 8}, std::pair{13, 10}, std::pair{16, 12}}) {
        const int width = pixels * 3 / 4;
        const std::vector<bdffix::Glyph> glyphs = {
            bdffix::Glyph{' ', width / 2, {}},
            bdffix::PatternGlyph('A', width, pixels, [](int x, int y) { return (x * 3 + y * 5) % 7 < 3; }),
            bdffix::PatternGlyph('i', 2, pixels, [](int x, int y) { return x == 0 && y != 2; }),
        };
        KeepBytes("converters", "fixture_" + std::to_string(pixels) + ".bdf", 0,
                  std::string(1, static_cast<char>(points)) + bdffix::Font(pixels, pixels / 5, glyphs));
    }
    for (const auto &[name, points] : {std::pair{"6x10.pcf.gz", 8}, std::pair{"8x13B.pcf.gz", 10}}) {
        const fs::path font = fs::path("/usr/share/fonts/X11/misc") / name;
        if (fs::exists(font))
            KeepBytes("converters", name, 0, std::string(1, static_cast<char>(points)) + ReadBytes(font));
    }
    const struct {
        const char *name;
        wavefix::WaveLayout layout;
    } waves[] = {
        {"mono16_8000.wav", {wavefix::kPcm, 16, 1, 8000, false, 0}},
        {"mono8_1000.wav", {wavefix::kPcm, 8, 1, 1000, false, 0}},
        {"stereo24_22050.wav", {wavefix::kPcm, 24, 2, 22050, false, 0}},
        {"float_44100.wav", {wavefix::kFloat, 32, 1, 44100, true, 0}},
    };
    for (const auto &wave : waves) {
        const std::vector<int16_t> tone =
            SoundEncoding::Tone(static_cast<int32_t>(wave.layout.rate), 1, 0.05f, 440.0f, 0.5f);
        std::vector<uint8_t> bytes;
        for (const int16_t sample : tone)
            for (uint16_t c = 0; c < wave.layout.channels; ++c) {
                if (wave.layout.tag == wavefix::kFloat)
                    wavefix::PutFloat(bytes, static_cast<float>(sample / 32768.0));
                else if (wave.layout.bits == 8)
                    wavefix::Put(bytes, static_cast<uint64_t>((sample >> 8) + 128), 1);
                else
                    wavefix::Put(
                        bytes, static_cast<uint64_t>(static_cast<int64_t>(sample) << (wave.layout.bits - 16)),
                        wave.layout.bits / 8);
            }
        const std::string file = wavefix::AsText(wavefix::Wave(wave.layout, bytes));
        KeepBytes("converters", std::string("sound_") + wave.name, 1, file);
        KeepBytes("converters", std::string("voice_") + wave.name, 2, file);
    }
    KeepBytes("converters", "small.tga", 3, SmallTga(3, 2));
    for (const auto &[name, bytes] : SmallImages())
        KeepBytes("converters", name, 3, bytes);
    const std::vector<uint8_t> ogg =
        SoundEncoding::EncodeOgg(SoundEncoding::Tone(8000, 1, 0.1f, 440.0f, 0.5f), 1, 8000, 0.0f);
    if (ogg.empty())
        std::exit(1);
    KeepBytes("converters", "tone.ogg", 4, std::string(ogg.begin(), ogg.end()));
}

// The sample game's mappings (as its input tool writes them) and one that calls a function named
// after the agent.
void InputMappers() {
    InputMapper mapper;
    mapper.mName = "game.imap";
    mapper.AddEvent(static_cast<InputCode>(27), InputMapper::eEvent_Down, String("OnEscape"));
    for (int32_t i = 0; i < 9; ++i)
        mapper.AddEvent(static_cast<InputCode>('1' + i), InputMapper::eEvent_Down, String("OnNumberKey"));
    mapper.AddEvent(eInputCode_MouseLeftButton, InputMapper::eEvent_Down, String("OnClick"));
    WriteObject("game.imap", mapper, false);
    Keep("input_mapper", "game.imap", "game");
    InputMapper agents;
    agents.AddEvent(eInputCode_MouseRollover, InputMapper::eEvent_Down, String("On<AGENT> Enter"));
    agents.AddEvent(eInputCode_MouseRollover, InputMapper::eEvent_Up, String("On<AGENT> Leave"));
    agents.AddEvent(eInputCode_MouseMove, InputMapper::eEvent_Down, String("OnMove"));
    WriteObject("agents.imap", agents);
    Keep("input_mapper", "agents.imap", "agents");
}

// Rules over the game-logic set and the agent's set, in both modes, written by the set's writer.
void RuleSets() {
    fuzz::Script script;
    Rules rules;
    Rule *open = rules.AddRule(String("open the door"));
    open->mConditionalProperties.SetKeyValue("door open", d_bool(false));
    open->mConditionalProperties.SetKeyValue("count", int32_t(3));
    open->mActionProperties.SetKeyValue("door open", d_bool(true));
    Rule::AgentInfo *hero = open->GetAgentInfo(String("Hero"), true);
    hero->mConditionalProperties.SetKeyValue("title", String("a title"));
    hero->mActionProperties.SetKeyValue("visits", int32_t(1));
    Rule *any = rules.AddRule(String("any of"));
    any->mFlags.mFlags |= Rule::eAnyMode;
    any->mConditionalProperties.SetKeyValue("speed", 0.5f);
    any->mConditionalProperties.SetKeyValue("place", Vector3(0.0f, 0.0f, 0.0f));
    any->mActionProperties.SetKeyValue("tint", Color(0.0f, 1.0f, 0.0f, 1.0f));
    any->GetAgentInfo(String("Nobody"), true)->mConditionalProperties.SetKeyValue("on", d_bool(true));
    WriteObject("logic.rules", rules);
    Keep("rules", "logic.rules", "logic");
    Rules empty;
    WriteObject("empty.rules", empty, false);
    Keep("rules", "empty.rules", "empty");
}

// The sample game's string tables, and this program's own type-name table as the build wrote it.
void Tables() {
    for (const char *name : {"Elements.strings", "GameWrapper.strings"})
        KeepSample("strings", -1, name);
    // Its pairs of short compiler names ("i", "6String", ...), which hold the ones the target asks
    // for, within a size the fuzzer takes whole.
    std::string table;
    std::string compilerName, engineName;
    std::istringstream lines(ReadBytes(FUZZ_NAME_TABLE));
    while (std::getline(lines, compilerName) && std::getline(lines, engineName) && table.size() < 16384)
        if (compilerName.size() < 24)
            table += compilerName + "\n" + engineName + "\n";
    KeepBytes("name_table", "short_names", -1, table);
}

void Defaults() {
    PropertyListRef root = PropertyList::NewDictionary();
    PropertyListRef streams = PropertyList::NewDictionary();
    streams->Set("scrambleStart", PropertyList::NewInteger(1234));
    streams->Set("blowfishKey", PropertyList::NewString("not the key"));
    root->Set("streams", streams);
    PropertyListRef debug = PropertyList::NewDictionary();
    debug->Set("CubeMapTextures", PropertyList::NewBoolean(true));
    debug->Set("Scale", PropertyList::NewReal(0.5));
    debug->Set("Blob", PropertyList::NewData("\1\2\3", 3));
    root->Set("debug", debug);
    PropertyListRef dirs = PropertyList::NewArray();
    dirs->Array().push_back(PropertyList::NewString("Data"));
    root->Set("dataDirs", dirs);
    if (!root->WriteFile(std::string(Scratch("defaults.plist").c_str())))
        std::exit(1);
    KeepMade("plist", -1, "defaults.plist", "defaults.plist");
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    gOutput = fs::absolute(argv[1]);
    fuzz::Start();
    fuzz::DescribeKeyClasses();
    MetaStreams();
    VersionFiles();
    PropertySets();
    Archive();
    SaveGames();
    Scripts();
    fuzz::StartDevice();
    Textures();
    Meshes();
    Animations();
    Dialogs();
    Scenes();
    Sounds();
    Converters();
    InputMappers();
    RuleSets();
    Tables();
    Defaults();
    return 0;
}
