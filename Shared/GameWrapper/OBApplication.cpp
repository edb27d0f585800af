#include "Shared/GameWrapper/OBApplication.h"

#include "Shared/GameWrapper/GameAppDelegate.h"
#include "Shared/GameWrapper/MyMovieWindow.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/GameShell/GameOpenGLView.h"
#include "platform/GameShell/GameThread.h"

#include <SDL.h>

#include <mutex>
#include <string>

namespace {

// The characters whose Command shortcuts keep the standard handling; read once.
const std::u32string &PassthroughCommands() {
    static std::once_flag once;
    static std::u32string characters;
    std::call_once(once, [] {
        const std::string text = Bundle::LocalizedString("GameWrapper", "passthroughCommands", " ");
        for (const char c : text)
            if (c != ' ')
                characters += static_cast<char32_t>(static_cast<unsigned char>(c));
    });
    return characters;
}

// The standard handling: only a quit (closing the game window), which asks the application to end.
void StandardHandling(const SDL_Event &event) {
    if (event.type == SDL_QUIT)
        if (GameAppDelegate *app = GameAppDelegate::getMain())
            app->terminate();
}

} // namespace

void OBApplication::sendEvent(const SDL_Event &event) {
    GameAppDelegate *app = GameAppDelegate::getMain();
    if (app && event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            app->applicationDidBecomeActive();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            app->applicationWillResignActive();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            app->applicationWillHide();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            app->applicationDidUnhide();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            RepaintWhileParked();
            break;
        default:
            break;
        }
    }
    // A movie shown over the game takes the input while it is the key window.
    if (MyMovieWindow::routeEvent(event))
        return;
    BasicHWNDImpOBJC *window = GetGameWindowObject();
    GameOpenGLView *view = window ? window->getResponder() : nullptr;
    if (GameAppDelegate::eventPassThrough() || !view) {
        StandardHandling(event);
        return;
    }
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && (event.key.keysym.mod & KMOD_GUI) &&
        event.key.keysym.sym != SDLK_HELP) {
        const uint32_t character = GameOpenGLView::characterOfKey(event.key);
        if (character && PassthroughCommands().find(static_cast<char32_t>(character)) != std::u32string::npos) {
            StandardHandling(event);
            return;
        }
    }
    if (event.type == SDL_QUIT)
        StandardHandling(event);
    else
        view->handleEvent(event);
}
