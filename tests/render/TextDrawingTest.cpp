// A line of the sample game's font drawn on the display through a text object (centred at its
// agent, over its panel, with its shadow), read back and compared with the reference picture
// "text_line.ppm" beside this test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "meta/PerformMetaOperation.h"
#include "platform/Cocoa/Display.h"
#include "render/Font.h"
#include "render/RenderDevice.h"
#include "render/RenderObject_Text.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/GameWindowHooks.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace {

// The picture: a band across the middle of the client area, where the line is centred.
constexpr int32_t kBandWidth = 400;
// Both sizes are even, so MiddleBand halves them without loss: on an 800 by 600 target the band
// covers x 200 to 599 and y 280 to 319. A change to either size needs a new reference picture.
constexpr int32_t kBandHeight = 40;

// The client size hooks are plain function pointers with no context argument, so the device
// reaches ClientSize through this global. SetUp fills it and TearDown clears it.
Tovik::IDirect3DDeviceImp *gTextDrawingDevice = nullptr;

// The client area is the device's back buffer.
bool ClientSize(int32_t &width, int32_t &height) {
    // Without a device the size is 0 by 0 and the result is false, so a call before SetUp finishes
    // or after TearDown never touches a null pointer.
    width = gTextDrawingDevice ? static_cast<int32_t>(gTextDrawingDevice->TargetWidth()) : 0;
    height = gTextDrawingDevice ? static_cast<int32_t>(gTextDrawingDevice->TargetHeight()) : 0;
    return gTextDrawingDevice != nullptr;
}

class TextDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion leaves SetUp early, but GoogleTest still runs TearDown.
        // That is why TearDown tests the camera agent, the device and the window before using
        // them.
        if (!Cocoa::Display::Available())
            GTEST_SKIP() << "no display";
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
        RegisterIntrinsicSerializers();
        mWindow = BasicHWNDImpOBJC::initWith(800, 600, "Text");
        ASSERT_NE(mWindow, nullptr);
        RenderDevice::mbWindowed = true;
        // The "Text" program is the sample game's "vtx_programs/Text.vs".
        const std::filesystem::path previous = std::filesystem::current_path();
        // The program file is found relative to the working directory, so the folder is switched
        // just for CreateDevice. It is restored before the result is asserted; otherwise a failure
        // would leave later tests of the process in the sample folder.
        std::filesystem::current_path(SAMPLE_FOLDER);
        const bool created = RenderDevice::CreateDevice(mWindow);
        std::filesystem::current_path(previous);
        ASSERT_TRUE(created);
        mDevice = gTextDrawingDevice = static_cast<Tovik::IDirect3DDeviceImp *>(RenderDevice::mpDevice);
        // Both the window hooks and the camera get the same size function, so they agree with the
        // back buffer.
        GameWindowHooks::Get().clientSize = &ClientSize;
        Camera::SetClientSizeSource(&ClientSize);
    }
    void TearDown() override {
        // The text object goes first, while its agent, scene and font still exist. If the test
        // stopped before creating it, the pointer is null and the delete does nothing.
        delete mText;
        // The test creates the two agents and pushes the camera with no assertion in between, so a
        // set camera agent means that all three steps were done.
        if (mCameraAgent) {
            mScene.PopCamera(&mCamera);
            Agent::Destroy(mAgent);
            Agent::Destroy(mCameraAgent);
        }
        // Resize takes a change in capacity, so the negated capacity empties the array. The font
        // is a member and is destroyed only after TearDown; its page textures have to go now,
        // before the device is shut down below.
        mFont.mTexturePages.Resize(-mFont.mTexturePages.mCapacity);
        Camera::SetClientSizeSource(nullptr);
        GameWindowHooks::Get() = GameWindowHooks();
        gTextDrawingDevice = nullptr;
        if (mDevice) {
            RenderDevice::ReleaseResources();
            RenderDevice::Shutdown();
        }
        if (mWindow) {
            mWindow->close();
            mWindow->release();
        }
        gpConsole = nullptr;
    }

    bool LoadSampleFont() {
        MetaStream stream;
        if (!stream.Open(String(SAMPLE_FOLDER "/DejaVuSans_12.font"), MetaStream::eMode_Read))
            return false;
        PerformMetaOperation(&mFont, MetaClassDescription_Typed<Font>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        // A font counts as loaded only if the stream read without failure and the result is
        // usable.
        return !stream.HasFailed() && mFont.IsValid();
    }

    ReferenceImage MiddleBand() {
        EnsureGLContextCurrent(mDevice->Context());
        std::vector<unsigned char> rows(static_cast<size_t>(kBandWidth) * kBandHeight * 3);
        // The band is centred by taking half its size from the middle of the target: 800 / 2 - 400
        // / 2 = 200.
        const GLint x = static_cast<GLint>(mDevice->TargetWidth() / 2) - kBandWidth / 2;
        const GLint y = static_cast<GLint>(mDevice->TargetHeight() / 2) - kBandHeight / 2;
        // OpenGL pads rows to four bytes by default. At 400 pixels a row is 1200 bytes and needs
        // no padding, but other widths would overrun the tightly packed buffer.
        gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gGL.ReadPixels(x, y, kBandWidth, kBandHeight, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        return ReferenceImage::FromBottomUpRows(kBandWidth, kBandHeight, rows);
    }

    TestConsole mConsole;
    BasicHWNDImpOBJC *mWindow = nullptr;
    Tovik::IDirect3DDeviceImp *mDevice = nullptr;
    Font mFont;
    Scene mScene;
    Camera mCamera;
    Ptr<Agent> mCameraAgent;
    Ptr<Agent> mAgent;
    PropertySet mProps;
    RenderObject_Text *mText = nullptr;
};

} // namespace

TEST_F(TextDrawing, ALineOfTheSampleFontMatchesItsReference) {
    ASSERT_TRUE(LoadSampleFont());
    mScene.AddCameraLayer("room");
    mCameraAgent = Agent::Create("camera", &mScene);
    mCamera.mpAgent = mCameraAgent;
    mScene.PushCamera(&mCamera);
    mAgent = Agent::Create("sign", &mScene);
    mAgent->GetNode()->SetLocalPosition(Vector3(0.0f, 0.0f, 5.0f));
    // The properties are attached before Init, which reads the agent's keys; the set itself stays
    // a member of the fixture.
    mAgent->mhProps = Handle<PropertySet>(&mProps, "sign.prop", 0);

    mProps.SetKeyValue("Text Font", Handle<Font>(&mFont, "DejaVuSans_12.font", 0));
    mProps.SetKeyValue("Text String", String("Sphinx of black quartz, judge my vow"));
    mProps.SetKeyValue("Text Alignment Horizontal", TextAlignmentType(TextLayout::eAlign_Center));
    mProps.SetKeyValue("Text Color", Color(1.0f, 0.9f, 0.3f, 1.0f));
    mProps.SetKeyValue("Text Shadow Height", 1.0f);
    mProps.SetKeyValue("Text Background", d_bool(true));
    mProps.SetKeyValue("Text Background Color", Color(0.2f, 0.3f, 0.6f, 1.0f));
    mProps.SetKeyValue("Text Extrude X", 4.0f);
    mProps.SetKeyValue("Text Extrude Y", 3.0f);
    mText = new RenderObject_Text(Ptr<Scene>(&mScene));
    mText->Init(mAgent);
    ASSERT_TRUE(mText->mLayout.mFlags & TextLayout::eFlag_Background);

    RenderDevice::mClearColor = Color(0.1f, 0.1f, 0.1f, 1.0f);
    RenderDevice::BeginScene();
    RenderDevice::Clear();
    mText->Render(0);
    RenderDevice::EndScene();
    // The line has 29 letters, a comma and 6 spaces: 36 quads, so spaces count too.
    EXPECT_EQ(mText->mLayout.mGlyphQuadCount, 36);
    EXPECT_TRUE(MatchesReferenceImage(MiddleBand(), TEST_SOURCE_FOLDER, "text_line"));
    // The error check comes last, so it also covers the read-back in MiddleBand.
    EXPECT_EQ(CheckGLError("text drawing", __FILE__, __LINE__), 0u);
}
