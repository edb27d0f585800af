// The text object's drawing through a recording device: the reveal of a bound controller, the
// shadow pass before the text, the panel alone for an empty text, and the keys' effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chore/PlaybackController.h"
#include "render/D3DShader.h"
#include "render/Font.h"
#include "render/RenderObject_Text.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/GameWindowHooks.h"
#include "scene/Scene.h"
#include "tests/render/MeshTestSupport.h"
#include "tests/support/WindowlessDevice.h"

namespace {

using Draw = MeshRecordingDevice::Draw;

// Stands for the "Text" program: found by its name, fills nothing.
class QuietTextShader : public D3DShader {
public:
    QuietTextShader() {
        mName = "Text";
        mHandle = 0x112;
    }
    bool Create() override { return true; }
    // Leaves the registers alone, so the colour recorded at a draw was not written by this
    // program.
    void Apply(Ptr<Agent> &, const ShaderParams &, bool) override {}
};

// Also records the colour register (c9) in force at each draw.
class ColourRecordingDevice : public MeshRecordingDevice {
public:
    Windows::HRESULT DrawIndexedPrimitive(Windows::D3DPRIMITIVETYPE type, Windows::UINT minIndex,
                                          Windows::UINT vertexCount, Windows::UINT startIndex,
                                          Windows::UINT primitiveCount) override {
        // Taken as a copy before the call is passed on, because the next draw's colour overwrites
        // the register. Entry i here therefore belongs to draw i in the base's log.
        colours.push_back(constants[9]);
        return MeshRecordingDevice::DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
    }
    std::vector<std::vector<float>> colours;
};

class RenderObjectTextTest : public MeshFixture {
protected:
    // The base's device is released and replaced by one that records colours as well. Both the
    // base's pointer and the renderer's global pointer must move to the new device, or drawing and
    // TearDown would use the released one. The font key is set before Init, so the object has its
    // font from the start.
    void SetUp() override {
        MeshFixture::SetUp();
        mDevice->Release();
        mColours = new ColourRecordingDevice;
        ASSERT_EQ(ResetWindowless(*mColours), 0);
        RenderDevice::mpDevice = mDevice = mColours;
        GameWindowHooks::Get().clientSize = &ClientSize;

        mScene.AddCameraLayer("room");
        mCameraAgent = Agent::Create("camera", &mScene);
        mCamera.mpAgent = mCameraAgent;
        mScene.PushCamera(&mCamera);
        mAgent = Agent::Create("sign", &mScene);
        mAgent->mhProps = Handle<PropertySet>(&mProps, "sign.prop", 0);

        // Every glyph 10 x 10 pixels of a 100 x 20 page.
        D3DTexture &page = mFont.mTexturePages.Push_Back();
        page.mWidth = 100;
        page.mHeight = 20;
        // The rectangle is left, right, top, bottom as fractions of the page: 0.1 of 100 and 0.5
        // of 20 both give 10 pixels.
        for (int32_t c = 0; c < Font::kGlyphCount; ++c)
            mFont.mGlyphInfo.Push_Back().mGlyph = TRect<float>(0.0f, 0.1f, 0.0f, 0.5f);
        mFont.mHeight = 16.0f;
        mProps.SetKeyValue("Text Font", Handle<Font>(&mFont, "sign.font", 0));
        mObject = new RenderObject_Text(Ptr<Scene>(&mScene));
        mObject->Init(mAgent);
    }
    // The object is deleted before the scene's camera and agents go, as its destructor still has
    // callbacks to remove from the property set. The window hooks are global, so they are reset
    // for the tests that follow.
    void TearDown() override {
        delete mObject;
        PlaybackController::KillAll();
        mScene.PopCamera(&mCamera);
        Agent::Destroy(mAgent);
        Agent::Destroy(mCameraAgent);
        GameWindowHooks::Get() = GameWindowHooks();
        MeshFixture::TearDown();
    }
    static bool ClientSize(int32_t &width, int32_t &height) {
        width = 800;
        height = 600;
        return true;
    }
    // The draws of one pass.
    std::vector<Draw> Frame() {
        // Both logs are emptied together to keep their entries paired.
        mColours->draws.clear();
        mColours->colours.clear();
        mObject->Render(0);
        return mColours->draws;
    }

    Scene mScene;
    Camera mCamera;
    Ptr<Agent> mCameraAgent;
    Ptr<Agent> mAgent;
    PropertySet mProps;
    QuietTextShader mShader;
    Font mFont;
    ColourRecordingDevice *mColours = nullptr;
    RenderObject_Text *mObject = nullptr;
};

// The share of the page shown is time over length times the speed, up to the whole. At time 1 of
// 10 and speed 5 that is half of the 20 letters. Each glyph takes 4 vertices and 2 triangles, so
// 10 glyphs make 40 and 20.
TEST_F(RenderObjectTextTest, ABoundControllerRevealsThePageShadowFirst) {
    mObject->SetText("abcdefghijklmnopqrst");
    mObject->SetPlaybackSpeed(5.0f);
    mObject->SetShadowHeight(2.0f);
    mObject->SetColor(Color(1.0f, 0.5f, 0.25f, 0.75f));
    auto *controller = new PlaybackController;
    controller->SetLength(10.0f);
    mObject->SetPlaybackController(controller);
    // The new controller starts without references, and the one counted here is the text object's.
    EXPECT_EQ(controller->mRefCount, 1);

    controller->SetTime(1.0f);
    const Draw ten{D3DPT_TRIANGLELIST, 0, 40, 0, 20};
    // Shadow and text have the same geometry and make equal draws, so the recorded colour is what
    // tells them apart. The shadow is black but keeps the text's alpha of 0.75.
    EXPECT_EQ(Frame(), (std::vector<Draw>{ten, ten}));
    ASSERT_EQ(mColours->colours.size(), 2u);
    EXPECT_EQ(mColours->colours[0], (std::vector<float>{0.0f, 0.0f, 0.0f, 0.75f})) << "the shadow comes first";
    EXPECT_EQ(mColours->colours[1], (std::vector<float>{1.0f, 0.5f, 0.25f, 0.75f}));

    const Draw all{D3DPT_TRIANGLELIST, 0, 80, 0, 40};
    // Time 2 reaches the whole page exactly (2 / 10 * 5 = 1); the later times would go beyond it
    // and must stay at 20 glyphs.
    for (float time : {2.0f, 5.0f, 10.0f}) {
        controller->SetTime(time);
        EXPECT_EQ(Frame(), (std::vector<Draw>{all, all})) << time;
    }
    // A controller of no length shows the whole page at once.
    controller->SetLength(0.0f);
    controller->SetTime(0.0f);
    EXPECT_EQ(Frame(), (std::vector<Draw>{all, all}));

    // Low enough to turn the shadow off, which leaves one draw in the frame.
    mObject->SetShadowHeight(0.05f);
    mObject->SetPlaybackController(nullptr);
    // The controller is read after its last reference is gone, so the release must not delete it
    // on the spot; TearDown's KillAll ends it.
    EXPECT_EQ(controller->mRefCount, 0);
    EXPECT_EQ(Frame(), (std::vector<Draw>{all})) << "no shadow, no reveal";
}

// With no glyphs to surround, the panel gets its size from the minimum alone, and a minimum width
// is enough. The last two steps show that the draw flag and the view camera each stop the panel
// and the glyphs alike.
TEST_F(RenderObjectTextTest, AnEmptyTextDrawsItsPanelOnlyWithAMinimumSize) {
    mObject->SetText("");
    mObject->SetBackground(d_bool(true));
    EXPECT_TRUE(Frame().empty()) << "no minimum size: nothing";
    mObject->SetMinWidth(0.5f);
    EXPECT_EQ(Frame(), (std::vector<Draw>{{D3DPT_TRIANGLELIST, 0, 12, 0, 14}}));
    mObject->SetText("ab");
    EXPECT_EQ(Frame().size(), 2u) << "panel, then the glyphs";
    mObject->mbDraw = d_bool(false);
    EXPECT_TRUE(Frame().empty());
    mObject->mbDraw = d_bool(true);
    mScene.PopCamera(&mCamera);
    EXPECT_TRUE(Frame().empty()) << "no view camera";
    // Puts the camera back so that TearDown has it to pop.
    mScene.PushCamera(&mCamera);
}

TEST_F(RenderObjectTextTest, KeysSetTheFieldsTheirWay) {
    struct Case {
        const char *key;
        float value;
        int32_t flagsSet, flagsClear;
    };
    // Each pair first clears its flag and then sets it. The value 0.1 falls on different sides: it
    // is too small for word wrap but enough for a shadow. The last value of each key stays in
    // force for the checks after the loop.
    const Case cases[] = {
        {"Text Width", 0.1f, 0, TextLayout::eFlag_WordWrap},
        {"Text Width", 0.11f, TextLayout::eFlag_WordWrap, 0},
        {"Text Shadow Height", 0.05f, 0, RenderObject_Text::eFlag_Shadow},
        {"Text Shadow Height", 0.1f, RenderObject_Text::eFlag_Shadow, 0},
    };
    for (const Case &c : cases) {
        mProps.SetKeyValue(c.key, c.value);
        // Setting a key leaves its callback pending, so the object's fields change here and not
        // before.
        PropertySet::CallPendingCallbacks();
        // The mask picks the one flag the case is about, and the result must be that flag or zero.
        EXPECT_EQ(mObject->mLayout.mFlags & (c.flagsSet | c.flagsClear), c.flagsSet) << c.key << " " << c.value;
    }
    // The width key is scaled by 100, so 0.11 becomes 11, while the shadow height is kept as
    // given.
    EXPECT_FLOAT_EQ(mObject->mLayout.mWidth, 11.0f);
    EXPECT_FLOAT_EQ(mObject->mShadowHeight, 0.1f);

    // The alignment is not masked: 8 as the horizontal value clears left-centre-right and sets top.
    mProps.SetKeyValue("Text Alignment Horizontal", TextAlignmentType(TextLayout::eAlign_Left));
    mProps.SetKeyValue("Text Alignment Vertical", TextAlignmentType(TextLayout::eAlign_Bottom));
    // Left and bottom must take effect first, or the next horizontal value would have nothing to
    // clear. That value then removes left, keeps bottom and adds top.
    PropertySet::CallPendingCallbacks();
    mProps.SetKeyValue("Text Alignment Horizontal", TextAlignmentType(TextLayout::eAlign_Top));
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(mObject->mLayout.mFlags & 0x3F, TextLayout::eAlign_Top | TextLayout::eAlign_Bottom);

    mProps.SetKeyValue("Text Extrude X", -3.0f);
    mProps.SetKeyValue("Text Min Height", 0.2f);
    mProps.SetKeyValue("Text Render Layer", 4);
    PropertySet::CallPendingCallbacks();
    // A negative extrusion is raised to zero. The minimum height is scaled like the width, from
    // 0.2 to 20.
    EXPECT_EQ(mObject->mLayout.mExtrudeX, 0.0f);
    EXPECT_FLOAT_EQ(mObject->mLayout.mMinHeight, 20.0f);
    EXPECT_EQ(mObject->mRenderLayer, 4);

    delete mObject;
    mObject = nullptr;
    for (const auto &[name, callbacks] : mProps.mKeyCallbacks)
        EXPECT_EQ(callbacks.mCount, 0) << name << ": the destructor removes what Init added";
}

// SetCurPage checks against the page count of the last layout and makes no layout itself, whereas
// GetNumPages brings the layout up to date. The same request can therefore be refused before that
// call and accepted after it.
TEST_F(RenderObjectTextTest, PagesAreChosenAmongThoseOfTheLastLayout) {
    mObject->SetText("one\ntwo\nthree");
    mObject->SetMaxLinesToDisplay(1);
    mObject->SetCurPage(1);
    EXPECT_EQ(mObject->GetCurPage(), 0) << "no layout yet: every page is refused";
    // Three lines at one line a page make three pages, numbered 0 to 2.
    EXPECT_EQ(mObject->GetNumPages(), 3);
    // The values -1 and 3 lie just outside the valid range, and 0 is the page already shown.
    for (int32_t refused : {-1, 3, 0}) {
        mObject->SetCurPage(refused);
        EXPECT_EQ(mObject->GetCurPage(), 0) << refused;
    }
    mObject->SetCurPage(2);
    EXPECT_EQ(mObject->GetCurPage(), 2);
    // Five glyphs give 5 * 4 = 20 vertices and 5 * 2 = 10 triangles. The start index is 0 although
    // this is the last page, so the buffers hold the current page's glyphs from their beginning.
    EXPECT_EQ(Frame(), (std::vector<Draw>{{D3DPT_TRIANGLELIST, 0, 20, 0, 10}}))
        << "the five glyphs of \"three\"; no shadow key, no shadow";
}

} // namespace
