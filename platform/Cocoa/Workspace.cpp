#include "platform/Cocoa/Workspace.h"

#include "platform/Cocoa/ChildProcess.h"
#include "platform/Landlock/WriteBoundary.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef COCOA_URL_OPENER_PROGRAM
#error "COCOA_URL_OPENER_PROGRAM names the web address opener's program beside the game programs"
#endif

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

// The opener's program while it runs: its process, and the socket that carries the URLs to it and
// its answers back.
struct OpenerState {
    std::mutex mutex;
    pid_t process = -1;
    int socket = -1;
    std::string opener; // the xdg-open it starts
    std::string pathForTests;
    double secondsApart = -1;
    int mostRunning = -1;
};

// Never destroyed: a URL may be opened while the program's statics go.
OpenerState &TheOpenerProgram() {
    static OpenerState *program = new OpenerState;
    return *program;
}

thread_local Workspace::Outcome tLastOutcome = Workspace::Outcome::kOpened;

// The longest wait for the program's answer, which comes once it started the opener: only a hang.
constexpr int kAnswerMilliseconds = 60 * 1000;

std::string OpenerProgramPath(const OpenerState &program) {
    return program.pathForTests.empty() ? Workspace::OpenerProgram() : program.pathForTests;
}

// Caller holds the program's mutex.
void EndOpenerProgram(OpenerState &program) {
    if (program.socket >= 0)
        close(program.socket);
    program.socket = -1;
    if (program.process > 0) {
        kill(-program.process, SIGKILL);
        kill(program.process, SIGKILL);
        int status = 0;
        while (waitpid(program.process, &status, 0) < 0 && errno == EINTR) {
        }
    }
    program.process = -1;
}

// Caller holds the program's mutex.
bool StartOpenerProgram(OpenerState &program, const std::string &opener) {
    const std::string path = OpenerProgramPath(program);
    if (access(path.c_str(), X_OK) != 0)
        return false;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    std::vector<std::string> arguments{opener};
    if (program.secondsApart >= 0 || program.mostRunning >= 0) {
        arguments.push_back(std::to_string(program.secondsApart >= 0 ? program.secondsApart : 1.0));
        arguments.push_back(std::to_string(program.mostRunning >= 0 ? program.mostRunning : 4));
    }
    // The program, and through it the opener and the browser it may leave running, get none of the
    // game's descriptors: a browser that outlived the game would otherwise hold its terminal, or the
    // pipe that someone reads the game's output from to its end. It starts in a group of its own
    // with default signal handling, whatever the game blocks, and ends at the end of its input.
    ChildProcess::Options options;
    options.streams.input = ends[1];
    options.streams.output = ends[1];
    options.underOwnEmulator = true;
    int error = 0;
    const pid_t child = ChildProcess::Start(path, arguments, options, error);
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return false;
    }
    program.process = child;
    program.socket = ends[0];
    program.opener = opener;
    return true;
}

bool SendWhole(int socket, const std::string &text) {
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t now = send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (now < 0 && errno == EINTR)
            continue;
        if (now <= 0)
            return false;
        sent += static_cast<size_t>(now);
    }
    return true;
}

bool ReceiveAnswer(int socket, char &answer) {
    pollfd watched{socket, POLLIN, 0};
    int ready;
    do
        ready = poll(&watched, 1, kAnswerMilliseconds);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    ssize_t got;
    do
        got = recv(socket, &answer, 1, 0);
    while (got < 0 && errno == EINTR);
    return got == 1;
}

} // namespace

Workspace::Outcome Workspace::OpenNow(const std::string &url) {
    if (!IsValidURL(url))
        return Outcome::kInvalid;
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(gWorkspaceHookMutex);
        hook = gWorkspaceHook;
    }
    if (hook)
        return hook(url) ? Outcome::kOpened : Outcome::kFailed;

    OpenerState &program = TheOpenerProgram();
    std::lock_guard<std::mutex> lock(program.mutex);
    // Inside the write boundary only the program started before it may open anything. Outside it,
    // the opener is the one on PATH now.
    if (!WriteBoundary::InForce()) {
        const std::string opener = FindOnPath("xdg-open");
        if (opener.empty())
            return Outcome::kFailed;
        if (program.socket >= 0 && program.opener != opener)
            EndOpenerProgram(program);
        if (program.socket < 0 && !StartOpenerProgram(program, opener))
            return Outcome::kFailed;
    }
    if (program.socket < 0)
        return Outcome::kFailed;
    // A valid URL holds no newline, and begins with a letter, so the opener cannot take it for an
    // option.
    const std::string line = url + "\n";
    char answer = 0;
    if (!SendWhole(program.socket, line) || !ReceiveAnswer(program.socket, answer)) {
        EndOpenerProgram(program);
        return Outcome::kFailed;
    }
    switch (answer) {
    case 'o':
        return Outcome::kOpened;
    case 's':
        return Outcome::kTooSoon;
    case 'm':
        return Outcome::kTooMany;
    default:
        return Outcome::kFailed;
    }
}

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
    return Open(url) == Outcome::kOpened;
}

Workspace::Outcome Workspace::Open(const std::string &url) {
    const Outcome outcome = OpenNow(url);
    tLastOutcome = outcome;
    return outcome;
}

Workspace::Outcome Workspace::LastOutcome() {
    return tLastOutcome;
}

std::string Workspace::OpenerProgram() {
    // Beside the running program, wherever it lies.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    return folder + COCOA_URL_OPENER_PROGRAM;
}

bool Workspace::StartOpener() {
    OpenerState &program = TheOpenerProgram();
    std::lock_guard<std::mutex> lock(program.mutex);
    if (program.socket >= 0)
        return true;
    const std::string opener = FindOnPath("xdg-open");
    return !opener.empty() && StartOpenerProgram(program, opener);
}

void Workspace::EndOpener() {
    OpenerState &program = TheOpenerProgram();
    std::lock_guard<std::mutex> lock(program.mutex);
    EndOpenerProgram(program);
}

void Workspace::SetOpenerProgramForTests(const std::string &path, double secondsApart, int mostRunning) {
    OpenerState &program = TheOpenerProgram();
    std::lock_guard<std::mutex> lock(program.mutex);
    EndOpenerProgram(program);
    program.pathForTests = path;
    program.secondsApart = secondsApart;
    program.mostRunning = mostRunning;
}

} // namespace Cocoa
