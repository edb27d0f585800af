#pragma once
// The about box: the credits ("credits.html" in the folder "data/mac" of the resource folder) shown
// as an alert panel, as plain text, over the game window.
#include <string>

namespace Cocoa {
class Window;
}

class ScrollyAboutBox {
public:
    // Shows the credits over the window (null: none); without a credits file it does nothing.
    // False when nothing was shown.
    bool go(const Cocoa::Window *parent);

    // The credits as plain text: tags removed, line-break and paragraph tags as line ends, the
    // common character entities decoded. Empty when the file cannot be read.
    static std::string LoadCredits();
};
