#include "platform/Cocoa/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace Cocoa {
namespace {

// The NUL-separated words of a /proc command line; empty when it cannot be read.
std::vector<std::string> CommandLineWords(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\0', at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return words;
}

// A user-mode emulator shows the emulated program its own words as the process's command line
// (/proc/self/cmdline), while the main thread's task entry holds the real one: the emulator's words,
// then the program's. The host program the emulator is, from the same entry (the first word may be
// a bare name).
std::vector<std::string> FindEmulatorWords() {
    const std::string task = "/proc/self/task/" + std::to_string(getpid());
    const std::vector<std::string> shown = CommandLineWords("/proc/self/cmdline");
    std::vector<std::string> real = CommandLineWords(task + "/cmdline");
    if (shown.empty() || real.size() <= shown.size() ||
        !std::equal(shown.begin(), shown.end(), real.end() - static_cast<std::ptrdiff_t>(shown.size())))
        return {};
    real.resize(real.size() - shown.size());
    char path[4096];
    const ssize_t length = readlink((task + "/exe").c_str(), path, sizeof path - 1);
    if (length > 0)
        real[0].assign(path, static_cast<size_t>(length));
    return real;
}

std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The set-up of one start; every call's failure is the start's.
class SpawnSetup {
public:
    SpawnSetup() {
        mActionsMade = Check(posix_spawn_file_actions_init(&mActions));
        mAttributesMade = Check(posix_spawnattr_init(&mAttributes));
    }
    ~SpawnSetup() {
        if (mActionsMade)
            posix_spawn_file_actions_destroy(&mActions);
        if (mAttributesMade)
            posix_spawnattr_destroy(&mAttributes);
        for (const int copy : mCopies)
            close(copy);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // The stream `target` of the program: /dev/null, this process's own (left as it is), or a copy
    // of the descriptor. A descriptor below 3 is first copied above them, so that no stream set up
    // before it replaces it.
    void Stream(int target, int from) {
        if (from == ChildProcess::kInherit || mError)
            return;
        if (from == ChildProcess::kNull) {
            Check(posix_spawn_file_actions_addopen(&mActions, target, "/dev/null",
                                                   target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0));
            return;
        }
        if (from < 3) {
            from = fcntl(from, F_DUPFD_CLOEXEC, 3);
            if (from < 0) {
                mError = errno;
                return;
            }
            mCopies.push_back(from);
        }
        Check(posix_spawn_file_actions_adddup2(&mActions, from, target));
    }

    void CloseTheRest() {
        if (!mError)
            Check(posix_spawn_file_actions_addclosefrom_np(&mActions, 3));
    }

    void Attributes(bool ownGroup, bool defaultSignals) {
        short flags = 0;
        if (ownGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            if (!mError)
                Check(posix_spawnattr_setpgroup(&mAttributes, 0));
        }
        if (defaultSignals) {
            flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
            sigset_t signals;
            sigemptyset(&signals);
            if (!mError)
                Check(posix_spawnattr_setsigmask(&mAttributes, &signals));
            sigfillset(&signals);
            if (!mError)
                Check(posix_spawnattr_setsigdefault(&mAttributes, &signals));
        }
        if (!mError)
            Check(posix_spawnattr_setflags(&mAttributes, flags));
    }

    pid_t Spawn(char *const argv[], char *const envp[], int &error) {
        pid_t pid = -1;
        if (!mError)
            mError = posix_spawn(&pid, argv[0], &mActions, &mAttributes, argv, envp);
        error = mError;
        return mError ? -1 : pid;
    }

private:
    bool Check(int result) {
        if (result != 0 && !mError)
            mError = result;
        return result == 0;
    }

    posix_spawn_file_actions_t mActions;
    posix_spawnattr_t mAttributes;
    bool mActionsMade = false;
    bool mAttributesMade = false;
    int mError = 0;
    std::vector<int> mCopies;
};

} // namespace

const std::vector<std::string> &ChildProcess::EmulatorWords() {
    static std::once_flag once;
    static std::vector<std::string> words;
    std::call_once(once, [] { words = FindEmulatorWords(); });
    return words;
}

std::vector<std::string> ChildProcess::EnvironmentForEmulator() {
    // The names the emulator's words set ("-E NAME=VALUE").
    std::vector<std::string> set;
    const std::vector<std::string> &words = EmulatorWords();
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "-E" && words[i + 1].find('=') != std::string::npos)
            set.push_back(words[i + 1].substr(0, words[i + 1].find('=') + 1));
    std::vector<std::string> variables;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string variable = *entry;
        bool dropped = false;
        for (const std::string &name : set)
            dropped = dropped || variable.compare(0, name.size(), name) == 0;
        if (!dropped)
            variables.push_back(variable);
    }
    return variables;
}

pid_t ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                          const Options &options, int &error) {
    std::vector<std::string> words;
    if (options.underOwnEmulator)
        words = EmulatorWords();
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv = Pointers(words);
    // Under the emulator the environment loses what the emulator's words set again.
    const bool emulated = options.underOwnEmulator && !EmulatorWords().empty();
    std::vector<std::string> variables;
    if (options.environment)
        variables = *options.environment;
    else if (emulated)
        variables = EnvironmentForEmulator();
    std::vector<char *> envp = Pointers(variables);
    SpawnSetup setup;
    setup.Stream(STDIN_FILENO, options.streams.input);
    setup.Stream(STDOUT_FILENO, options.streams.output);
    setup.Stream(STDERR_FILENO, options.streams.error);
    setup.CloseTheRest();
    setup.Attributes(options.ownGroup, options.defaultSignals);
    return setup.Spawn(argv.data(), options.environment || emulated ? envp.data() : environ, error);
}

} // namespace Cocoa
