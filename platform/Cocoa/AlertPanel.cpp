#include "platform/Cocoa/AlertPanel.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>

namespace Cocoa {
namespace {

std::mutex gAlertHookMutex;
AlertPanel::Hook gAlertHook;

} // namespace

AlertPanel::AlertPanel(std::string title, std::string message, std::string defaultButton,
                       std::string alternateButton, std::string otherButton)
    : mTitle(std::move(title)), mMessage(std::move(message)) {
    mButtons.push_back(std::move(defaultButton));
    if (!alternateButton.empty())
        mButtons.push_back(std::move(alternateButton));
    if (!otherButton.empty())
        mButtons.push_back(std::move(otherButton));
}

void AlertPanel::SetTestHook(Hook hook) {
    std::lock_guard<std::mutex> lock(gAlertHookMutex);
    gAlertHook = std::move(hook);
}

AlertPanel::Response AlertPanel::RunModal(const Window *parent) const {
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(gAlertHookMutex);
        hook = gAlertHook;
    }
    if (hook)
        return hook(*this);
    if (Display::Available()) {
        bool shown = false;
        const Response response = RunOnDisplay(parent, shown);
        if (shown)
            return response;
    }
    return WriteHeadless();
}

AlertPanel::Response AlertPanel::RunOnDisplay(const Window *parent, bool &shown) const {
    // Response codes double as button ids; the order of mButtons is the order of the codes.
    static const Response kResponses[] = {kDefault, kAlternate, kOther};
    SDL_MessageBoxButtonData buttons[3] = {};
    const int count = static_cast<int>(mButtons.size());
    for (int i = 0; i < count; ++i) {
        buttons[i].buttonid = i;
        buttons[i].text = mButtons[static_cast<size_t>(i)].c_str();
    }
    const int cancel = mCancelSet && static_cast<int>(mCancel) < count ? static_cast<int>(mCancel) : count - 1;
    buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[cancel].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = parent ? parent->Native() : nullptr;
    data.title = mTitle.c_str();
    data.message = mMessage.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        return kDefault;
    shown = true;
    // Closing the panel without a button counts as the cancel answer.
    if (pressed < 0 || pressed >= count)
        pressed = cancel;
    return kResponses[pressed];
}

AlertPanel::Response AlertPanel::WriteHeadless() const {
    std::string line = mTitle + ": " + mMessage;
    for (char &c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return kDefault;
}

} // namespace Cocoa
