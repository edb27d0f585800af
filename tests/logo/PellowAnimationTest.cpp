// The logo animation drawn into a real GL context under the display, on a clock the test drives:
// the call's length in frames, its first frame, a frame of the build-up against a reference image
// beside the test (on a mismatch the actual picture and the difference are written to the working
// folder), and the game's own textures left alone.
#include "LogoTestFolder.h"
#include "logo/Core/LocalizedFile.h"
#include "logo/Core/TimeBase.h"
#include "logo/PellowAnimation.h"
#include "logo/Rendering/GL.h"
#include "logo/Rendering/GLContext.h"
#include "logo/Rendering/RenderDeviceMac.h"
#include "logo/Rendering/Texture.h"
#include "tests/support/ReferenceImage.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

using Image = ReferenceImage;

// The frame buffer the animation draws into, top row first.
Image ReadFrame() {
    std::vector<unsigned char> rows(static_cast<size_t>(kWidth * kHeight * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    return Image::FromBottomUpRows(kWidth, kHeight, rows);
}

::testing::AssertionResult MatchesReference(const Image &actual, const std::string &name) {
    return MatchesReferenceImage(actual, std::string(TEST_SOURCE_FOLDER) + "/reference", name);
}

// The clock the animation reads: every reading moves it on by half a frame, and a watcher sees
// each reading (with the frame buffer holding the last finished frame).
struct DrivenClock {
    static constexpr double kStep = 1.0 / 48.0;
    static double now;
    static int readings;
    static std::function<void(double)> watcher;
    static double Read() {
        now += kStep;
        ++readings;
        if (watcher)
            watcher(now);
        return now;
    }
};
double DrivenClock::now = 0;
int DrivenClock::readings = 0;
std::function<void(double)> DrivenClock::watcher;

// A hidden window with a compatibility context, drawing into an off-screen frame buffer of
// 400 x 300 pixels.
class LogoAnimation : public ::testing::Test {
protected:
    void SetUp() override {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no display";
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        window = SDL_CreateWindow("logo", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        SDL_GL_MakeCurrent(window, context);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        SetLocalizationForTesting(SAMPLE_FOLDER "/", "", "");
        work = std::make_unique<WorkingFolder>(folder.Path());
        DrivenClock::now = 100.0;
        DrivenClock::readings = 0;
        DrivenClock::watcher = nullptr;
        SetTimeSource(&DrivenClock::Read);
    }
    void TearDown() override {
        SetTimeSource(nullptr);
        DrivenClock::watcher = nullptr;
        SetLocalizationForTesting(nullptr, nullptr, nullptr);
        work.reset();
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        // SDL stays up: quitting would unload the display's GL driver before the leak check could
        // name the driver's own allocations.

    }

    GLContextRef Reference() const {
        GLContextRef ref;
        ref.mNSContext = window;
        ref.mCGLContext = context;
        return ref;
    }

    // Gives the game's own texture one texel of the colour.
    static void MakeGameTexture(GLuint name, const unsigned char rgba[4]) {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    }

    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {0, 0};
    LogoTestFolder folder;
    std::unique_ptr<WorkingFolder> work;
};

} // namespace

TEST_F(LogoAnimation, PlaysItsPhasesForTheirFramesAndLeavesTheGamesTexturesAlone) {
    GLuint gameTextures[2] = {0, 0};
    glGenTextures(2, gameTextures);
    ASSERT_EQ(gameTextures[0], 1u);
    ASSERT_EQ(gameTextures[1], 2u);
    const unsigned char red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    MakeGameTexture(1, red);
    MakeGameTexture(2, blue);
    glBindTexture(GL_TEXTURE_2D, 2); // the game's binding when it calls

    double first = -1, last = 0;
    Image firstFrame, buildUp, hold;
    const double start = DrivenClock::now;
    DrivenClock::watcher = [&](double now) {
        if (first < 0)
            first = now;
        last = now;
        const double frame = (now - first) * 24.0;
        if (firstFrame.rgb.empty() && frame >= 1.0)
            firstFrame = ReadFrame();
        if (buildUp.rgb.empty() && frame >= 24 + 40)
            buildUp = ReadFrame();
        if (hold.rgb.empty() && frame >= 91 + 35 + 12)
            hold = ReadFrame();
    };
    runPellowAnimation(Reference());

    // 196 frames at 24 per second, about 8.17 s: each of the six phases may overshoot by one
    // reading, and the five starts of a phase after the first take one reading each.
    EXPECT_GE(last - first, 196.0 / 24.0);
    EXPECT_LE(last - first, 196.0 / 24.0 + 11 * DrivenClock::kStep + 1e-6);
    EXPECT_GT(first, start);

    ASSERT_FALSE(firstFrame.rgb.empty());
    for (int i : {0, 1, 2})
        EXPECT_EQ(firstFrame.At(kWidth / 2, kHeight / 2)[i], 51) << "the first frame clears to (51, 51, 51)";
    EXPECT_EQ(firstFrame.At(0, 0)[0], 51);

    ASSERT_FALSE(buildUp.rgb.empty());
    EXPECT_TRUE(MatchesReference(buildUp, "build_up"));

    // The whole logo held: the box in the accent colour, a letter's cell white, the background grey.
    // The logo's 325 x 65 reference pixels lie centred in the 800 x 600 view.
    ASSERT_FALSE(hold.rgb.empty());
    auto at = [&](float x, float y) {
        return hold.At(static_cast<int>((x + 400 - 162) * kWidth / 800.0f),
                       static_cast<int>((y + 300 - 32) * kHeight / 600.0f));
    };
    EXPECT_NEAR(at(4, 4)[0], 187, 2);
    EXPECT_NEAR(at(4, 4)[1], 19, 2);
    EXPECT_NEAR(at(84, 12)[0], 246, 4) << "the first letter's top-left cell, from the logo texture";
    EXPECT_NEAR(at(62, 70)[0], 51, 1) << "below the logo";

    // The game's textures are still there, unchanged; the logo's own are gone.
    for (GLuint name : {1u, 2u}) {
        EXPECT_TRUE(glIsTexture(name)) << name;
        unsigned char texel[4] = {};
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        EXPECT_EQ(texel[0], name == 1 ? 255 : 0) << name;
        EXPECT_EQ(texel[2], name == 1 ? 0 : 255) << name;
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE) << "the logo sets the wrap mode of its own texture only";
    }
    for (GLuint name = 3; name < 8; ++name)
        EXPECT_FALSE(glIsTexture(name)) << name;
    EXPECT_EQ(GetCurrentGLContext(), Reference()) << "the caller's context stays the current one";
}

TEST_F(LogoAnimation, AStopEndsTheAnimationAtItsNextFrame) {
    double first = -1, last = 0;
    DrivenClock::watcher = [&](double now) {
        if (first < 0)
            first = now;
        last = now;
        // Asked to stop 40 frames in (in the build-up), as a game that must end does.
        if ((now - first) * 24.0 >= 40.0)
            stopPellowAnimation(1);
    };
    runPellowAnimation(Reference());
    stopPellowAnimation(0);
    DrivenClock::watcher = nullptr;
    EXPECT_GE(last - first, 40.0 / 24.0);
    EXPECT_LE(last - first, 40.0 / 24.0 + 4 * DrivenClock::kStep + 1e-6) << "not the whole 8.2 s";
    EXPECT_EQ(GetCurrentGLContext(), Reference());
}

TEST_F(LogoAnimation, AMissingModelOrTextureSkipsTheAnimation) {
    // The model only, and then nothing: no frame is drawn and no exception leaves the call.
    LogoTestFolder data;
    std::ifstream model(SAMPLE_FOLDER "/pelLogo.ac", std::ios::binary);
    data.Write("pelLogo.ac", std::string(std::istreambuf_iterator<char>(model), {}));
    for (const std::string &resources : {data.Path() + "/", folder.Path() + "/"}) {
        SetLocalizationForTesting(resources.c_str(), "", "");
        DrivenClock::readings = 0;
        runPellowAnimation(Reference());
        EXPECT_EQ(DrivenClock::readings, 0) << resources;
        std::vector<unsigned char> pixel(4);
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        EXPECT_EQ(pixel[0], 255) << "the caller's picture is untouched";
    }
}

TEST_F(LogoAnimation, TheDeviceBindsOnlyWhatItRecordedAndRestoresUnitZero) {
    GLuint game = 0;
    glGenTextures(1, &game);
    const unsigned char green[4] = {0, 255, 0, 255};
    MakeGameTexture(game, green);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, game);

    LogoRenderDevice device;
    device.SetContext(Reference());
    device.SetTexture(nullptr, 1);
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0) << "unit 0 is active afterwards";
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), game) << "nothing recorded on unit 1: the game's binding stays";

    Tovik::Texture *texture =
        (new Tovik::Texture)->LoadFromFile((std::string(SAMPLE_FOLDER) + "/pelLogo2.tga").c_str());
    ASSERT_NE(texture, nullptr);
    device.SetTexture(texture, 1);
    EXPECT_EQ(device.GetUnitTarget(1), static_cast<uint32_t>(GL_TEXTURE_2D));
    EXPECT_NE(texture->GetName(), game) << "the name comes from GL";
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture->GetName());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint generate = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
    EXPECT_EQ(generate, 1) << "GL generates the mipmaps";
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 512);

    device.SetTexture(nullptr, 1);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);

    const GLuint name = texture->GetName();
    delete texture;
    EXPECT_FALSE(glIsTexture(name)) << "deleting the texture deletes its GL name";
    EXPECT_TRUE(glIsTexture(game));
}
