#pragma once
// Hands URLs to the desktop: the user's default browser opens them through xdg-open, started with an
// argument vector (never through a shell).
#include <functional>
#include <string>

namespace Cocoa {

class Workspace {
public:
    // True when the text is a well-formed absolute URL: a scheme, ':', then only characters a URL may
    // hold, each '%' followed by two hex digits.
    static bool IsValidURL(const std::string &url);

    // Opens a valid URL; true when it was handed over (the opener was started).
    static bool OpenURL(const std::string &url);

    // Tests capture the URLs instead of starting anything. An empty hook removes it.
    using Hook = std::function<bool(const std::string &url)>;
    static void SetOpenHook(Hook hook);
};

} // namespace Cocoa
