#include "Shared/GameWrapper/IntroSequence.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/GameWrapper/CreateMoviePlayer.h"
#include "Shared/RenderStuff/Basics.h"
#include "logo/PellowAnimation.h"
#include "platform/GameShell/GameThread.h"

#include <atomic>

namespace {

std::atomic<bool> gIntroStopped{false};

void PlayLogo(GLContextRef context) {
    runPellowAnimation(context);
}

// The logo draws straight into the main context: the device's state is saved around it, and unit 0
// modulates the texture's colour and alpha by the current colour, as its fades need.
void ShowLogo(void (*playLogo)(GLContextRef)) {
    // Without a device and a GL context (headless) there is nothing to draw into.
    Tovik::IDirect3DDeviceImp *device = Tovik::GetCurrentDevice();
    if (!device || GetMainGLContext().IsNull())
        return;
    device->PushState();
    Tovik::DXTextureStages &stages = device->TextureStages();
    stages.UnbindAllTextures();
    stages.SetAlphaBlendDefaults();
    stages.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    stages.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    stages.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    stages.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    stages.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    stages.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    stages.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SyncGLState(false, false);
    if (!(GetMainGLContext() == GetCurrentGLContext()))
        MakeGLContextCurrent(GetMainGLContext());
    playLogo(GetMainGLContext());
    device->PopState();
}

} // namespace

void StopIntroSequence(bool stop) {
    gIntroStopped = stop;
    stopPellowAnimation(stop ? 1 : 0);
}

void IntroSequence(bool first) {
    IntroSequence(first, IntroSequenceSteps{&PlayLogo, &CreateMoviePlayer});
}

void IntroSequence(bool first, const IntroSequenceSteps &steps) {
    static const char *const kFirstGroup[] = {"intro1.mov", "intro2.mov", "intro3.mov", "intro4.mov"};
    static const char *const kSecondGroup[] = {"intro5.mov", "intro6.mov", "intro7.mov", "intro8.mov"};
    if (gIntroStopped.load())
        return;
    if (first)
        ShowLogo(steps.playLogo);
    for (const char *name : first ? kFirstGroup : kSecondGroup) {
        if (gIntroStopped.load())
            return;
        Tovik::MoviePlayer *player = steps.createPlayer();
        if (!player)
            continue;
        if (player->openFile(name) > 0) {
            // 1.5 times the movie's size when that fits the game's area; a click or any key skips.
            player->setNiceScaling(0.0f, 2.0f);
            player->play(Tovik::MoviePlayer::kSkipClick | Tovik::MoviePlayer::kSkipEscape |
                         Tovik::MoviePlayer::kSkipReturn | Tovik::MoviePlayer::kSkipSpace |
                         Tovik::MoviePlayer::kSkipOtherKey);
            while (player->getStatus() == Tovik::MoviePlayer::kPlaying && !gIntroStopped.load())
                GameThreadYield();
            if (gIntroStopped.load()) {
                player->stop();
                player->Release();
                return;
            }
            if (player->getStatus() == Tovik::MoviePlayer::kSkipped) {
                player->Release();
                return;
            }
        }
        player->Release();
    }
}
