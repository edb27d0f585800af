#include "platform/Cocoa/Workspace.h"

#include "platform/Cocoa/ChildProcess.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Cocoa {
namespace {

std::mutex gWorkspaceHookMutex;
Workspace::Hook gWorkspaceHook;

bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsUrlCharacter(char c) {
    if (std::isalnum(static_cast<unsigned char>(c)))
        return true;
    return c != '\0' && std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
}

// The program's path in a PATH folder, or empty. Looked up before the start because not every
// system reports a failed exec through the spawn (emulators run the child after a plain fork).
std::string FindOnPath(const char *program) {
    const char *path = std::getenv("PATH");
    for (std::string folders = path ? path : ""; ;) {
        const size_t end = folders.find(':');
        std::string folder = folders.substr(0, end);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            return {};
        folders.erase(0, end + 1);
    }
}

} // namespace

bool Workspace::IsValidURL(const std::string &url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    for (size_t i = colon + 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '%') {
            if (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2]))
                return false;
            i += 2;
        } else if (!IsUrlCharacter(c)) {
            return false;
        }
    }
    return true;
}

void Workspace::SetOpenHook(Hook hook) {
    std::lock_guard<std::mutex> lock(gWorkspaceHookMutex);
    gWorkspaceHook = std::move(hook);
}

bool Workspace::OpenURL(const std::string &url) {
    if (!IsValidURL(url))
        return false;
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(gWorkspaceHookMutex);
        hook = gWorkspaceHook;
    }
    if (hook)
        return hook(url);

    // A valid URL begins with a letter, so the opener cannot take it for an option.
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty())
        return false;
    // The opener, and the browser it may leave running, get none of the game's descriptors: a
    // browser that outlived the game would otherwise hold its terminal, or the pipe that someone
    // reads the game's output from to its end. It starts in a group of its own with default signal
    // handling, whatever the game blocks.
    int error = 0;
    const pid_t child = ChildProcess::Start(opener, {url}, ChildProcess::Options{}, error);
    if (child < 0)
        return false;
    // The opener may outlive the browser start; reap it without holding up the caller.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace Cocoa
