#pragma once
// A program that a test or a benchmark starts, owned for its whole life. It is started with
// posix_spawn of an argument vector (no shell, no fork of this threaded process) in a process group
// of its own, and the owner ends the whole group and reaps the program when it goes, also when a
// failed assertion leaves the test midway: nothing the program started outlives the test or holds
// its output pipes. Wait gives the program a limit; one still running then is ended the same way, so
// a hang fails its test rather than stalling the run. Its input is /dev/null unless a descriptor says
// otherwise; its output and errors are inherited, discarded or captured, or it runs on a terminal of
// its own, whose output is captured.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/support/ProcessTable.h"

extern char **environ;

class StartedProgram {
public:
    enum class Stream { kInherit, kDiscard, kCapture };
    struct Options {
        // "NAME=value" sets a variable, "NAME" removes it; the rest of this process's environment goes along.
        std::vector<std::string> environment;
        Stream output = Stream::kInherit;
        Stream errors = Stream::kInherit;
        // {the program's descriptor, this process's}: given after the streams above, so they may replace
        // them.
        std::vector<std::pair<int, int>> descriptors;
        // Runs the program in a session of its own on a new pseudo-terminal (its controlling terminal,
        // and its input, output and errors); what it writes there is captured.
        bool terminal = false;
    };
    // How the program ended: its exit status, or 128 plus the signal that ended it; -1 while unknown.
    struct End {
        bool inTime = false; // ended by itself within the limit (false: ended at the limit, or never started)
        int status = -1;
    };

    explicit StartedProgram(std::vector<std::string> arguments)
        : StartedProgram(std::move(arguments), Options()) {}
    StartedProgram(std::vector<std::string> arguments, const Options &options) { Start(arguments, options); }
    ~StartedProgram() { EndGroup(); }
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    bool Started() const { return mPid > 0; }
    // Why the program did not start.
    const std::string &Error() const { return mError; }
    // The program's process id, which is also its group's.
    pid_t Pid() const { return mPid; }

    // Waits for the program to end, reading what is captured meanwhile. A program still running at
    // the limit is ended with its group.
    End Wait(std::chrono::milliseconds limit) {
        if (mPid <= 0 || mEnd.status >= 0)
            return mEnd;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::chrono::milliseconds pause(1);
        while (!Ended()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                EndGroup();
                mEnd.inTime = false;
                return mEnd;
            }
            // The program's end is looked for at growing intervals; captured output wakes the wait early.
            ReadCaptured(static_cast<int>(std::min(pause, left).count()));
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
        mEnd.inTime = true;
        // What it wrote before it ended, all in the pipe's or the terminal's buffer (far below the bound);
        // a descendant still holding the pipe is not waited for, nor read for ever if it keeps writing.
        const size_t bound = mOutput.size() + (size_t(1) << 20);
        while (mOutput.size() < bound && ReadCaptured(0)) {
        }
        return mEnd;
    }
    // Whether the program has ended, without waiting; its status (as End's) is then EndStatus(). It is
    // left a zombie (its id, and its group's, stay taken) until EndGroup.
    bool Ended() {
        if (mEnd.status >= 0)
            return true;
        siginfo_t info{};
        if (mPid <= 0 || waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != mPid)
            return false;
        mEnd.status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
        mEnd.inTime = true;
        return true;
    }
    int EndStatus() const { return mEnd.status; }
    // What the program wrote to the captured streams (or its terminal) so far.
    const std::string &Output() const { return mOutput; }

    // Ends the program and everything in its group now, waits (within a limit) until no process of the
    // group lives, and reaps the program.
    void EndGroup() {
        if (mPid <= 0)
            return;
        // The program is reaped last: until then the group's number stays its own, so that the group
        // signalled and looked for is this one. A process that SIGKILL has not ended within the limit
        // is stuck in the kernel, and is left.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            kill(-mPid, SIGKILL);
            kill(mPid, SIGKILL); // under an emulator's fork the group may not be made yet
            siginfo_t info{};
            const bool leaderEnded = waitid(P_PID, static_cast<id_t>(mPid), &info,
                                            WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == mPid;
            if ((leaderEnded && !GroupLives(mPid)) || std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        int status = 0;
        pid_t reaped = -1;
        while ((reaped = waitpid(mPid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (reaped == mPid && mEnd.status < 0)
            mEnd.status = Status(status);
        mPid = -1;
        CloseDescriptors();
    }

    // Whether a process of the group lives. A zombie does not: it holds nothing (no memory, no
    // descriptor) and only waits for whoever inherited it to reap it, which the system's first
    // process may do seconds later.
    static bool GroupLives(pid_t group) {
        if (kill(-group, 0) != 0 && errno == ESRCH)
            return false;
        return ProcessTable::AnyProcess(
            [group](pid_t, const ProcessTable::Stat &stat) { return stat.group == group && stat.Lives(); });
    }

    // The command that starts this same program again: its own file, behind the user-mode emulator
    // and the emulator's options when it runs under one (the emulator shows the program its own file
    // and arguments, but a thread's entry shows the emulator's). Found once, as the program starts:
    // an emulator finds the program's own file from the working directory of that moment.
    static const std::vector<std::string> &ThisProgram() {
        static const std::vector<std::string> command = FindThisProgram();
        return command;
    }
    // Whether this program runs under an emulator (a PowerPC build's, ten or more times slower).
    static bool UnderEmulator() { return ThisProgram().size() > 1; }
    // The command that starts another program of this build: its file, behind the emulator and the
    // emulator's options that run this one when it runs under one.
    static std::vector<std::string> ProgramOfThisBuild(const std::string &program) {
        std::vector<std::string> command = ThisProgram();
        command.back() = program;
        return command;
    }

    // The names of the variables that the emulator's -E options set for the emulated program (its
    // libraries, a preloaded shim of its own instruction set). Under the emulator this process's
    // environment holds them too: a program of the machine's own would be handed libraries it cannot
    // load, and a copy of this program started through the emulator gets them from the same options
    // again.
    static std::vector<std::string> EmulatorSettings() {
        const std::vector<std::string> command = ThisProgram();
        std::vector<std::string> names;
        for (size_t i = 1; i + 2 < command.size(); ++i)
            if (command[i] == "-E")
                for (size_t at = 0; at <= command[i + 1].size();) {
                    const size_t end = std::min(command[i + 1].find(',', at), command[i + 1].size());
                    const std::string setting = command[i + 1].substr(at, end - at);
                    if (setting.find('=') != std::string::npos)
                        names.push_back(setting.substr(0, setting.find('=')));
                    at = end + 1;
                }
        return names;
    }

private:
    static std::vector<std::string> FindThisProgram() {
        const std::string program = Link("/proc/self/exe");
        const std::string thread =
            "/proc/self/task/" + std::to_string(static_cast<long>(syscall(SYS_gettid)));
        const std::vector<std::string> real = Arguments(thread + "/cmdline");
        const std::vector<std::string> seen = Arguments("/proc/self/cmdline");
        std::vector<std::string> command;
        if (real.size() > seen.size() && !seen.empty()) {
            command.assign(real.begin(), real.end() - static_cast<long>(seen.size()));
            command[0] = Link(thread + "/exe");
        }
        command.push_back(program);
        return command;
    }

    void Start(const std::vector<std::string> &arguments, const Options &options) {
        if (arguments.empty()) {
            mError = "no program named";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        int failed = posix_spawn_file_actions_init(&actions);
        if (failed == 0 && (failed = posix_spawnattr_init(&attributes)) != 0)
            posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            mError = arguments[0] + ": " + std::strerror(failed);
            return;
        }
        // Every set-up call answers an error number (a system call, errno), and the first that fails
        // stops the start: the program never runs with a stream or a setting it was not meant to have.
        const auto check = [&failed](int error) {
            if (failed == 0 && error != 0)
                failed = error;
        };
        const auto checkCall = [&check](bool done) { check(done ? 0 : errno ? errno : EINVAL); };
        // Every descriptor this process makes here is closed on exec; the program gets only those the
        // file actions give it.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        check(posix_spawnattr_setsigmask(&attributes, &none));
        check(posix_spawnattr_setsigdefault(&attributes, &all));
        int writeEnd = -1;
        if (options.terminal) {
            // Opened after setsid and without O_NOCTTY, the terminal becomes the session's controlling one.
            flags |= POSIX_SPAWN_SETSID;
            char name[128] = {};
            mCaptured = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            checkCall(mCaptured >= 0 && grantpt(mCaptured) == 0 && unlockpt(mCaptured) == 0);
            if (failed == 0)
                check(ptsname_r(mCaptured, name, sizeof name));
            // This process holds the terminal open too, so what the program wrote stays readable after it
            // ends.
            if (failed == 0) {
                mHeld = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
                checkCall(mHeld >= 0);
            }
            mTerminalName = name;
            check(posix_spawn_file_actions_addopen(&actions, 0, mTerminalName.c_str(), O_RDWR, 0));
            check(posix_spawn_file_actions_adddup2(&actions, 0, 1));
            check(posix_spawn_file_actions_adddup2(&actions, 0, 2));
        } else {
            flags |= POSIX_SPAWN_SETPGROUP;
            check(posix_spawnattr_setpgroup(&attributes, 0));
            check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
            if (options.output == Stream::kCapture || options.errors == Stream::kCapture) {
                int ends[2];
                checkCall(pipe2(ends, O_CLOEXEC) == 0);
                if (failed == 0) {
                    mCaptured = ends[0];
                    writeEnd = ends[1];
                }
            }
            const std::pair<int, Stream> streams[] = {{1, options.output}, {2, options.errors}};
            for (const auto &[descriptor, stream] : streams) {
                if (stream == Stream::kDiscard)
                    check(posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", O_WRONLY, 0));
                else if (stream == Stream::kCapture && writeEnd >= 0)
                    check(posix_spawn_file_actions_adddup2(&actions, writeEnd, descriptor));
            }
        }
        // Each given descriptor is first copied above every target, so that no copy made into one
        // target overwrites the source of another.
        int highest = 2;
        for (const auto &[target, source] : options.descriptors)
            highest = std::max(highest, target);
        std::vector<int> copies;
        for (const auto &[target, source] : options.descriptors) {
            const int copy = fcntl(source, F_DUPFD_CLOEXEC, highest + 1);
            checkCall(copy >= 0);
            copies.push_back(copy);
            if (copy >= 0)
                check(posix_spawn_file_actions_adddup2(&actions, copy, target));
        }
        check(posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1));
        check(posix_spawnattr_setflags(&attributes, flags));

        std::vector<std::string> environment = Environment(options.environment);
        std::vector<char *> argv, envp;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string &variable : environment)
            envp.push_back(const_cast<char *>(variable.c_str()));
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (failed == 0)
            failed = posix_spawn(&pid, arguments[0].c_str(), &actions, &attributes, argv.data(), envp.data());
        if (failed == 0)
            mPid = pid;
        else
            mError = arguments[0] + ": " + std::strerror(failed);
        for (int copy : copies)
            if (copy >= 0)
                close(copy);
        if (writeEnd >= 0)
            close(writeEnd);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (mCaptured >= 0)
            fcntl(mCaptured, F_SETFL, fcntl(mCaptured, F_GETFL) | O_NONBLOCK);
        if (mPid <= 0)
            CloseDescriptors();
    }

    static int Status(int status) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }

    // Reads what is captured, waiting up to the milliseconds for some; false when nothing more came.
    bool ReadCaptured(int milliseconds) {
        if (mCaptured < 0) {
            if (milliseconds > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return false;
        }
        // Without a wait it reads at once: a read of a terminal first takes in what the program's last
        // writes left on their way, which a poll does not wait for.
        pollfd ready{mCaptured, POLLIN, 0};
        if (milliseconds > 0 && poll(&ready, 1, milliseconds) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = read(mCaptured, buffer, sizeof buffer);
        if (got > 0) {
            mOutput.append(buffer, static_cast<size_t>(got));
            return true;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            // The end of the pipe, or a terminal nobody holds: nothing more will come.
            close(mCaptured);
            mCaptured = -1;
        }
        return false;
    }

    void CloseDescriptors() {
        for (int *descriptor : {&mCaptured, &mHeld})
            if (*descriptor >= 0) {
                close(*descriptor);
                *descriptor = -1;
            }
    }

    static std::vector<std::string> Environment(std::vector<std::string> changes) {
        std::vector<std::string> environment;
        for (char **variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        const std::vector<std::string> emulated = EmulatorSettings();
        changes.insert(changes.begin(), emulated.begin(), emulated.end());
        for (const std::string &change : changes) {
            const std::string name = change.substr(0, change.find('='));
            std::erase_if(environment, [&](const std::string &variable) {
                return variable.compare(0, name.size() + 1, name + "=") == 0;
            });
            if (change.size() > name.size())
                environment.push_back(change);
        }
        return environment;
    }

    static std::string Link(const std::string &path) {
        std::vector<char> target(4096);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
        return length > 0 ? std::string(target.data(), static_cast<size_t>(length)) : std::string();
    }
    static std::vector<std::string> Arguments(const std::string &path) {
        const std::string all = ProcessTable::Read(path);
        std::vector<std::string> arguments;
        for (size_t at = 0; at < all.size();) {
            const size_t end = std::min(all.find('\0', at), all.size());
            arguments.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        return arguments;
    }

    pid_t mPid = -1;
    std::string mError;
    End mEnd;
    std::string mOutput;
    std::string mTerminalName;
    int mCaptured = -1; // the pipe's read end, or the terminal's master
    int mHeld = -1;     // the terminal's slave, held open by this process
};

// The command of this program is found before any test changes the working directory.
inline const bool kStartedProgramFoundThisProgram = !StartedProgram::ThisProgram().empty();
