#include "logo/PellowAnimation.h"

#include "logo/Core/BaseString.h"
#include "logo/Core/ByteColor.h"
#include "logo/Core/LogChannel.h"
#include "logo/Core/TimeBase.h"
#include "logo/Core/Track.h"
#include "logo/ImportModelAC.h"

#include <cstdio>
#include "logo/LoadLogoTexture.h"
#include "logo/Rendering/GL.h"
#include "logo/Rendering/GLContext.h"
#include "logo/Rendering/NamedMeshesGroup.h"
#include "logo/Rendering/RenderDeviceMac.h"
#include "logo/Rendering/StaticMesh.h"
#include "logo/Rendering/Texture.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Set when the program must end: the animation stops at its next frame.
std::atomic<bool> gStopRequested{false};

const LogChannel gLog("PellowAnimation");

constexpr int32_t kReferenceWidth = 800;
constexpr int32_t kReferenceHeight = 600;
constexpr int32_t kLogoWidth = 325;
constexpr int32_t kLogoHeight = 65;
constexpr float kFrameRate = 24.0f;
constexpr int32_t kLetterCount = 7;
// Phase lengths in frames: empty, build-up, overlay fade, hold, fade-out, empty.
constexpr float kPhaseLengths[6] = {24, 67, 35, 24, 28, 18};

// Textures that the call deletes when it ends, whatever way it ends.
struct TextureDeleter {
    void operator()(Tovik::Texture *texture) const { delete texture; }
};
using TexturePtr = std::unique_ptr<Tovik::Texture, TextureDeleter>;

class PellowAnimation {
public:
    explicit PellowAnimation(const GLContextRef &context) : mContext(context) {}
    void Run();

private:
    void SetUpView();
    void BuildTracks();
    void DrawBuildUp(float f);

    GLContextRef mContext;
    // Members go in reverse order: the textures first, then the tracks and the group, the device last.
    LogoRenderDevice mDevice;
    NamedMeshesGroup mGroup;
    FloatTrack mStartFrames;
    FloatTrack mLetters[kLetterCount];
    FloatTrack mArrow;
    FloatTrack mMorph;
    VectorTrack mCorners[4];
    FloatTrack mFade;
    Tovik::String_ mLetterNames[kLetterCount];
    float mAccent[4] = {187 / 255.0f, 19 / 255.0f, 0.0f, 1.0f};
    TexturePtr mTexture2;
    TexturePtr mTexture1;
};

void PellowAnimation::Run() {
    mDevice.SetContext(mContext);
    {
        Tovik::ImportModelAC importer(&mGroup);
        importer.Import("pelLogo");
    }
    // Every letter the animation moves is an object of the model: one missing means the file was
    // emptied, cut or damaged, and the logo would show with gaps.
    for (int32_t i = 0; i < kLetterCount; ++i) {
        char letter[16];
        std::snprintf(letter, sizeof(letter), "letter%d", static_cast<int>(i + 1));
        if (!mGroup.GetMesh(letter, 0)) {
            gLog.Error("the logo model \"pelLogo\" has no object \"%s\": the file is damaged or empty", letter);
            break;
        }
    }
    mDevice.SetClearColor(ByteColor::FromBytes(51, 51, 51, 255));
    mTexture1.reset(LoadLogoTexture(&mDevice, "pelLogo"));
    mTexture2.reset(LoadLogoTexture(&mDevice, "pelLogo2"));
    if (!mTexture1) {
        // The texture planes are made from its size: without it there is no logo to show.
        gLog.Error("the logo texture \"pelLogo\" is missing or damaged; the logo is skipped");
        return;
    }
    SetUpView();
    BuildTracks();
    for (int32_t i = 0; i < kLetterCount; ++i)
        mLetterNames[i].Format("letter%d", i + 1);

    for (int32_t phase = 0; phase < 6; ++phase) {
        FrameClock clock;
        clock.Start(kFrameRate, GetTimeSeconds());
        while (clock.GetFrame() < kPhaseLengths[phase]) {
            if (gStopRequested.load())
                return;
            const float f = phase >= 1 && phase <= 4 ? clock.GetFrame() : 0.0f;
            mGroup.BeginFrame();
            mDevice.BeginFrame();
            mDevice.Clear(true, true, true);
            switch (phase) {
            case 1:
                DrawBuildUp(f);
                break;
            case 2:
                mDevice.SetTexture(mTexture1.get(), 0);
                glColor4f(1, 1, 1, 1);
                mGroup.Draw("wholeSet");
                // Without the overlay texture the overlay is drawn untextured.
                mDevice.SetTexture(mTexture2.get(), 0);
                glColor4f(1, 1, 1, mFade.Evaluate(f));
                mGroup.Draw("wholeSet");
                break;
            case 3:
            case 4:
                mDevice.SetTexture(mTexture1.get(), 0);
                glColor4f(1, 1, 1, phase == 3 ? 1.0f : mFade.Evaluate(f));
                mGroup.Draw("wholeSet");
                mDevice.SetTexture(nullptr, 0);
                break;
            default:
                break;
            }
            mDevice.EndFrame();
            mDevice.Present();
        }
    }
}

void PellowAnimation::SetUpView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(kLogoWidth / 2 - kReferenceWidth / 2, kReferenceWidth / 2 + kLogoWidth / 2,
            kLogoHeight / 2 - kReferenceHeight / 2, kReferenceHeight / 2 + kLogoHeight / 2, -10, 10);
    // Object points (x, y) with y growing downward from the logo's top edge.
    GLfloat flip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, static_cast<GLfloat>(kLogoHeight), 0, 1};
    glMultMatrixf(flip);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    mDevice.SetTexture(nullptr, 0);
    mDevice.SetTexture(nullptr, 1);

    // One texel of texture 1 per reference pixel, its image over the logo's object coordinates.
    // The wrap mode is set with texture 1 itself bound, so that no texture of the caller's changes.
    mDevice.SetTexture(mTexture1.get(), 0);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    mDevice.SetTexture(nullptr, 0);
    const GLfloat planeS[4] = {1.0f / mTexture1->GetWidth(), 0, 0, 0};
    const GLfloat planeT[4] = {0, 1.0f / mTexture1->GetHeight(), 0, 0};
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
}

void PellowAnimation::BuildTracks() {
    const FloatKey startKeys[2] = {{0, 25}, {7, 67}};
    mStartFrames.SetKeys(startKeys, 2);
    for (int32_t i = 0; i < kLetterCount; ++i) {
        const float s = mStartFrames.Evaluate(static_cast<float>(i));
        const FloatKey keys[2] = {{s, 0}, {s + 20, 1}};
        mLetters[i].SetKeys(keys, 2);
    }
    const FloatKey arrowKeys[2] = {{20, 0}, {40, 1}};
    mArrow.SetKeys(arrowKeys, 2);

    StaticMesh *boxStart = mGroup.GetMesh("boxStart", 0);
    StaticMesh *box = mGroup.GetMesh("box", 0);
    if (boxStart && box && boxStart->GetVertexCount() > 3 && box->GetVertexCount() > 3) {
        const float *from = boxStart->GetPositions(false);
        const float *to = box->GetPositions(false);
        for (int32_t i = 0; i < 4; ++i) {
            const VectorKey keys[2] = {{0, Vec3(from[3 * i], from[3 * i + 1], from[3 * i + 2])},
                                       {1, Vec3(to[3 * i], to[3 * i + 1], to[3 * i + 2])}};
            mCorners[i].SetKeys(keys, 2);
        }
    }

    // Linear to 0.5 over frames 0 to 9, then easing into 1 at frame 24.
    FloatKey morph[8];
    morph[0] = {0, 0};
    morph[1] = {9, 0.5f};
    const FloatKey last = {24, 1};
    const FloatKey difference = {last.time - morph[1].time, last.value - morph[1].value};
    const double pi = 3.14159265358979323846;
    for (int32_t j = 0; j <= 6; ++j) {
        const float c = static_cast<float>(std::cos(j * (-pi / 2) / 6 + pi / 2));
        morph[j + 1] = {morph[1].time + static_cast<float>(j) * difference.time / 6, morph[1].value + difference.value * c};
    }
    mMorph.SetKeys(morph, 8);

    const FloatKey fadeKeys[2] = {{0, 1}, {28, 0}};
    mFade.SetKeys(fadeKeys, 2);
}

void PellowAnimation::DrawBuildUp(float f) {
    glColor4f(1, 1, 1, 1);
    mGroup.Draw("ambientNoTex");

    glColor4f(mAccent[0], mAccent[1], mAccent[2], mAccent[3]);
    const float m = mMorph.Evaluate(f);
    float corners[12];
    for (int32_t i = 0; i < 4; ++i) {
        const Vec3 corner = mCorners[i].Evaluate(m);
        corners[3 * i] = corner.x;
        corners[3 * i + 1] = corner.y;
        corners[3 * i + 2] = corner.z;
    }
    mDevice.DrawArrays(4, corners, nullptr, nullptr, nullptr);

    mDevice.SetTexture(mTexture1.get(), 0);
    glColor4f(1, 1, 1, 1);
    mGroup.Draw("ambientTex");
    glColor4f(1, 1, 1, mArrow.Evaluate(f));
    mGroup.Draw("arrow");
    for (int32_t i = 0; i < kLetterCount; ++i) {
        glColor4f(1, 1, 1, mLetters[i].Evaluate(f));
        mGroup.Draw(mLetterNames[i].CStr());
    }
    mDevice.SetTexture(nullptr, 0);
}

} // namespace

extern "C" void stopPellowAnimation(int stop) {
    gStopRequested = stop != 0;
}

extern "C" void runPellowAnimation(GLContextRef context) {
    // Nothing the library raises may reach the caller: a model that cannot be read, a damaged file
    // or a failed allocation ends the animation with a message.
    try {
        if (!HasCurrentGLDrawable()) {
            gLog.Error("no OpenGL context is current; the logo is skipped");
            return;
        }
        auto animation = std::make_unique<PellowAnimation>(context);
        animation->Run();
    } catch (const std::exception &error) {
        gLog.Error("the logo is skipped: %s", error.what());
    } catch (...) {
        gLog.Error("the logo is skipped");
    }
}
