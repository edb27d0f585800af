#pragma once
// A modal alert panel: a title, a message and up to three buttons (default, alternate, other). The
// texts are shown as they are. Headless, the title and message go to stderr as one line and the
// default button answers. On a display the panel is shown by a program of its own, started for it
// (platform/Cocoa/AlertPanelProgram): the system's message box forks, which only a process without
// other threads may do. A panel that cannot be shown, or whose program ends without an answer,
// answers as headless, after a line saying why.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Cocoa {

class Window;

class AlertPanel {
public:
    // kDismissed: closed by DismissPanels, not answered.
    enum Response { kDismissed = -1, kDefault = 0, kAlternate = 1, kOther = 2 };

    // Empty alternate or other titles mean no such button.
    AlertPanel(std::string title, std::string message, std::string defaultButton,
               std::string alternateButton = {}, std::string otherButton = {});

    const std::string &Title() const { return mTitle; }
    const std::string &Message() const { return mMessage; }
    // The button titles in order: default, then alternate and other when present.
    const std::vector<std::string> &Buttons() const { return mButtons; }

    // The answer of Escape or of closing the panel without a button; the last button when not set.
    void SetCancelResponse(Response response) { mCancel = response; mCancelSet = true; }

    // Shows the panel over the parent window (when given and on screen: centred on it, with the
    // keyboard, which goes back where it was afterwards) and waits for a button.
    Response RunModal(const Window *parent = nullptr) const;

    // A rectangle in desktop coordinates, origin at the top-left.
    struct Frame {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const Frame &) const = default;
    };
    // Where a panel of the size goes over its parent's frame: centred on it, and kept on the screen
    // (its top-left corner first, when the panel is larger than the screen).
    static Frame PlaceOver(const Frame &parent, int32_t width, int32_t height, const Frame &screen);

    // For a program that is ending (a termination signal), from any thread: ends the panel's
    // process now (waits up to 2 s for RunModal to see it go), which then answers kDismissed, and has
    // every later one answer kDismissed at once, until called with false.
    static void DismissPanels(bool dismiss);

    // Called, on a thread of the panel's own, when a part of the parent window is uncovered while a
    // panel shows over it (by the panel, or another window that went), so that the program shows
    // there again what it showed: nothing else draws the parent meanwhile. It answers whether it
    // does; where it does not (or none is set) the panel draws there the picture the parent showed
    // as the panel came. Null removes it.
    static void SetParentUncoveredHandler(bool (*handler)());

    // The panel program that shows the panels: the one beside the running program, or the one tests
    // set (an empty path: the one beside the program again).
    static std::string PanelProgram();
    static void SetPanelProgramForTests(std::string path);

    // Tests answer the panel themselves: the hook runs in place of the panel. An empty hook removes it.
    using Hook = std::function<Response(const AlertPanel &)>;
    static void SetTestHook(Hook hook);

private:
    Response RunOnDisplay(const Window *parent, bool &shown) const;
    Response WriteHeadless() const;

    std::string mTitle;
    std::string mMessage;
    std::vector<std::string> mButtons;
    Response mCancel = kDefault;
    bool mCancelSet = false;
};

} // namespace Cocoa
