#include "Shared/GameWrapper/MyMovieWindow.h"

#include "Shared/GameWrapper/RealMoviePlayer.h"
#include "platform/GameShell/GameOpenGLView.h"

#include <SDL.h>

#include <atomic>

namespace {

std::atomic<MyMovieWindow *> gKeyWindow{nullptr};

} // namespace

void MyClickableView::mouseDown() {
    if (mOwner)
        mOwner->userSkip(Tovik::MoviePlayer::kSkipClick);
}

void MyMovieView::mouseDown() {
    if (mOwner)
        mOwner->userSkip(Tovik::MoviePlayer::kSkipClick);
}

void MyMovieView::keyDown(const std::u32string &charactersIgnoringModifiers) {
    if (!mOwner)
        return;
    for (const char32_t character : charactersIgnoringModifiers) {
        int32_t mask = Tovik::MoviePlayer::kSkipEscape | Tovik::MoviePlayer::kSkipReturn |
                       Tovik::MoviePlayer::kSkipSpace | Tovik::MoviePlayer::kSkipOtherKey;
        if (character == 27)
            mask = Tovik::MoviePlayer::kSkipEscape;
        else if (character == 32)
            mask = Tovik::MoviePlayer::kSkipSpace;
        else if (character == 13)
            mask = Tovik::MoviePlayer::kSkipReturn;
        mOwner->userSkip(mask);
    }
}

MyMovieWindow::~MyMovieWindow() {
    close();
}

void MyMovieWindow::makeKeyAndOrderFront() {
    mVisible = true;
    gKeyWindow = this;
}

void MyMovieWindow::close() {
    mVisible = false;
    MyMovieWindow *self = this;
    gKeyWindow.compare_exchange_strong(self, nullptr);
}

MyMovieWindow *MyMovieWindow::keyWindow() {
    return gKeyWindow.load();
}

bool MyMovieWindow::routeEvent(const SDL_Event &event) {
    MyMovieWindow *window = gKeyWindow.load();
    if (!window)
        return false;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (window->mContentView)
            window->mContentView->mouseDown();
        return true;
    case SDL_KEYDOWN:
        if (window->mMovieView)
            if (const uint32_t character = GameOpenGLView::characterOfKey(event.key))
                window->mMovieView->keyDown(std::u32string(1, static_cast<char32_t>(character)));
        return true;
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}
