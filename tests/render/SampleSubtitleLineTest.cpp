// The sample game's subtitle line, as its scene places it in front of the camera, in the 800 x 600
// window: a subtitle that wraps to a second and a third line, in the sample's 12-point font and in
// one three times its size (36 points), is drawn whole inside the window, its panel, shadow and
// glyphs. Each draw's world transform, recorded by the device, places the layout's panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "render/D3DShader.h"
#include "render/Font.h"
#include "render/RenderDevice.h"
#include "render/RenderObject_Text.h"
#include "scene/Camera.h"
#include "scene/GameWindowHooks.h"
#include "scene/Node.h"
#include "tests/render/MeshTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

constexpr int32_t kWindowWidth = 800, kWindowHeight = 600;

bool SubtitleWindowSize(int32_t &width, int32_t &height) {
    width = kWindowWidth;
    height = kWindowHeight;
    return true;
}

// Stands for the "Text" program: found by its name, fills nothing.
class SubtitleTextShader : public D3DShader {
public:
    SubtitleTextShader() {
        mName = "Text";
        mHandle = 0x113;
    }
    bool Create() override { return true; }
    void Apply(Ptr<Agent> &, const ShaderParams &, bool) override {}
};

// Records the world transform each draw is made with.
class WorldRecordingDevice : public MeshRecordingDevice {
public:
    Windows::HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) override {
        if (type == D3DTS_WORLD && matrix)
            world = *matrix;
        return MeshRecordingDevice::SetTransform(type, matrix);
    }
    Windows::HRESULT DrawIndexedPrimitive(Windows::D3DPRIMITIVETYPE type, Windows::UINT minIndex,
                                          Windows::UINT vertexCount, Windows::UINT startIndex,
                                          Windows::UINT primitiveCount) override {
        drawnWith.push_back(world);
        return MeshRecordingDevice::DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
    }
    D3DMATRIX world{};
    std::vector<D3DMATRIX> drawnWith;
};

class SampleSubtitleLine : public SceneTest {
protected:
    void SetUp() override {
        Describe<float>();
        // The room with the camera and the subtitle line; the other agents come without a class.
        for (const char *name : {"room.scene", "agent_subtitle.prop", "agent_camera.prop", "module_camera.prop",
                                 "module_nav_cam.prop", "module_text.prop", "DejaVuSans_12.font",
                                 "DejaVuSans_12 (0).d3dtx"})
            std::filesystem::copy_file(std::filesystem::path(SAMPLE_FOLDER) / name, mFolder.Path() / name);
        mTrace.integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
        mTrace.strings[GL_VERSION] = "2.1 Xyz-1.0";
        mTrace.strings[GL_EXTENSIONS] = "GL_ARB_multitexture";
        mDevice = new WorldRecordingDevice;
        ASSERT_EQ(ResetWindowless(*mDevice), 0);
        RenderDevice::mpDevice = mDevice;
        Camera::SetClientSizeSource(&SubtitleWindowSize);
        GameWindowHooks::Get().clientSize = &SubtitleWindowSize;
        RenderObject_Text::Initialize();
        Scene::QueueOpen("room.scene", "");
        Scene::UpdateAll();
    }
    void TearDown() override {
        Scene::ResetGameWorld();
        Scene::UpdateAll();
        RenderObject_Text::Shutdown();
        GameWindowHooks::Get() = GameWindowHooks();
        Camera::SetClientSizeSource(nullptr);
        RenderDevice::mpDevice = nullptr;
        RenderDevice::mpCurrentVertexShader = nullptr;
        mDevice->Release();
    }

    GLTrace mTrace;
    WorldRecordingDevice *mDevice = nullptr;
    SubtitleTextShader mShader;
};

TEST_F(SampleSubtitleLine, WrappedToThreeLinesItStaysInsideTheWindowAt12And36Points) {
    Ptr<Agent> line = Agent::FindAgent("Subtitles");
    ASSERT_NE(line.get(), nullptr);
    RenderObject_Text *text = line->GetNode()->GetObjData<RenderObject_Text>(String(), false);
    ASSERT_NE(text, nullptr);
    const Handle<Font> sampleFont{String("DejaVuSans_12.font")};
    const Font *twelve = sampleFont.GetObject();
    ASSERT_NE(twelve, nullptr);
    // The 12-point font three times as large: its pages, glyph boxes and lines, all the layout reads.
    Font thirtySix;
    thirtySix.mHeight = 3.0f * twelve->mHeight;
    for (int32_t c = 0; c < Font::kGlyphCount; ++c)
        thirtySix.mGlyphInfo.Push_Back() = twelve->mGlyphInfo.mpStorage[c];
    D3DTexture &page = thirtySix.mTexturePages.Push_Back();
    page.mWidth = 3 * twelve->mTexturePages.mpStorage[0].mWidth;
    page.mHeight = 3 * twelve->mTexturePages.mpStorage[0].mHeight;

    const std::vector<std::string> words = {"Mind", "the", "step", "on", "your", "way", "out,", "traveller,",
                                            "and", "the", "lantern", "that", "hangs", "by", "the", "door."};
    const std::pair<Handle<Font>, int> fonts[] = {{sampleFont, 12}, {Handle<Font>(&thirtySix, "x_36.font", 0), 36}};
    for (const auto &[font, points] : fonts) {
        SCOPED_TRACE(std::to_string(points) + " points");
        text->SetFont(font);
        const float lineHeight = font.GetObject()->mHeight;
        // The subtitle grows word by word until it has wrapped to three lines.
        std::string subtitle;
        for (size_t word = 0, lines = 0; lines < 3; ++word) {
            ASSERT_LT(word, 4 * words.size()) << "the subtitle does not wrap";
            subtitle += (subtitle.empty() ? "" : " ") + words[word % words.size()];
            text->SetText(String(subtitle.c_str()));
            mDevice->drawnWith.clear();
            text->Render(0);
            const TextLayout &layout = text->mLayout;
            lines = static_cast<size_t>((layout.mMaxY - layout.mMinY) / lineHeight + 0.5f);
            ASSERT_FALSE(mDevice->drawnWith.empty());
            ASSERT_LE(lines, 3) << subtitle;
            // Every draw (panel, shadow, glyphs) lies within the panel where the draw puts it.
            for (const D3DMATRIX &world : mDevice->drawnWith) {
                const float left = world._41 + world._11 * (layout.mMinX - layout.mExtrudeX);
                const float right = world._41 + world._11 * (layout.mMaxX + layout.mExtrudeX);
                const float bottom = world._42 + world._22 * (layout.mMinY - layout.mExtrudeY);
                const float top = world._42 + world._22 * (layout.mMaxY + layout.mExtrudeY);
                EXPECT_TRUE(left >= 0.0f && right <= kWindowWidth && bottom >= 0.0f && top <= kWindowHeight)
                    << lines << " lines: (" << left << ", " << bottom << ") to (" << right << ", " << top << ")";
            }
        }
    }
}

} // namespace
