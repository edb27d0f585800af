#pragma once
// The on-screen text objects through which an agent displays a subtitle: made for an agent, given
// the line's text, shown while the line is heard and hidden otherwise, destroyed when the subtitle
// lets go of the agent. The renderer's text object fills it in its Init and clears it in its
// Shutdown; without one, subtitles reach the screen only through the game scripts' callbacks.
#include <cstdint>

#include "core/String.h"

class PlaybackController;

class DialogTextDisplay {
public:
    virtual ~DialogTextDisplay() = default;

    // A text object on the agent, or 0 when the agent cannot display text.
    virtual int32_t Create(const String &agentName) = 0;
    virtual void Destroy(int32_t text) = 0;
    virtual void SetText(int32_t text, const String &value) = 0;
    virtual void SetVisible(int32_t text, bool visible) = 0;
    // The controller that plays the line, whose time reveals the text; null lets go of it.
    virtual void SetPlaybackController(int32_t text, PlaybackController *controller) {
        (void)text;
        (void)controller;
    }

    // The installed display; null for none.
    static DialogTextDisplay *Get() { return spDisplay; }
    static void Install(DialogTextDisplay *display) { spDisplay = display; }

private:
    static inline DialogTextDisplay *spDisplay = nullptr;
};
