#pragma once
// Hands URLs to the desktop: the user's default browser opens them through xdg-open, started with an
// argument vector (never through a shell) by the opener's own program (UrlOpenerProgram), a process
// of this program's started before it restricted its own writes, so that the browser is not bound by
// them. At most one opener starts in any second and at most four run at once.
#include <functional>
#include <string>

namespace Cocoa {

class Workspace {
public:
    // What became of a URL handed over.
    enum class Outcome {
        kOpened,   // the opener was started
        kInvalid,  // no well-formed URL
        kTooSoon,  // an opener was started less than a second before
        kTooMany,  // four openers are still running
        kFailed,   // no opener, or it could not be started
    };

    // True when the text is a well-formed absolute URL: a scheme, ':', then only characters a URL may
    // hold, each '%' followed by two hex digits.
    static bool IsValidURL(const std::string &url);

    // Opens a valid URL; true when it was handed over (the opener was started).
    static bool OpenURL(const std::string &url);
    // The same, saying why it was not.
    static Outcome Open(const std::string &url);
    // The outcome of the calling thread's last OpenURL or Open (kOpened before any).
    static Outcome LastOutcome();

    // Starts the opener's program now, with the xdg-open found on PATH; true when it runs. Called
    // before the write boundary is drawn: once it is, no opener's program can start outside it, and a
    // URL is only handed to one that runs. Before, the first URL starts it.
    static bool StartOpener();
    // Ends the opener's program (it ends by itself when this program does).
    static void EndOpener();

    // The opener's program: beside this program, named for its build (UrlOpenerI1...).
    static std::string OpenerProgram();
    // Tests: the opener's program to start (empty: the one beside this program), and the seconds
    // between two openers and the openers running at once it is told (negative: its defaults). The
    // program running is ended.
    static void SetOpenerProgramForTests(const std::string &program, double secondsApart = -1, int mostRunning = -1);

    // Tests capture the URLs instead of starting anything. An empty hook removes it.
    using Hook = std::function<bool(const std::string &url)>;
    static void SetOpenHook(Hook hook);

private:
    static Outcome OpenNow(const std::string &url);
};

} // namespace Cocoa
