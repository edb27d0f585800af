// The web address opener's own program: starts the desktop's opener (xdg-open) for each web
// address the game hands it, outside the game's write boundary. The game starts this program
// (Cocoa::Workspace) before it restricts its own writes, which every program it starts afterwards
// would inherit: a browser must keep its profile and downloads where the user has them.
//
//   UrlOpenerXX OPENER [SECONDS_APART [MOST_RUNNING]]
//
// Each line on standard input is one address; each is answered with one byte on standard output:
// 'o' the opener was started, 's' too soon (one opener starts at most every SECONDS_APART
// seconds, default 1), 'm' too many (at most MOST_RUNNING openers run at once, default 4; an opener
// may wait for the browser it started), 'f' it could not be started (or the line was no address).
// The opener gets the address as its one argument (never through a shell), this program's
// environment (the user's, as the game had it before it started), /dev/null as its standard streams
// and nothing else of the game's, in a process group of its own. At the end of its input (the game
// ended, however) the program ends; the openers and what they started live on.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The longest address taken; a longer line is refused whole.
constexpr size_t kLongestAddress = 64 * 1024;

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A positive number of the command line, else the default.
double Number(int argc, char **argv, int index, double fallback) {
    if (index >= argc)
        return fallback;
    char *end = nullptr;
    const double value = std::strtod(argv[index], &end);
    return end != argv[index] && *end == '\0' && value >= 0 ? value : fallback;
}

// One line of input without its newline; false at the end of the input. A line past the longest
// address is read to its end and given as empty.
bool ReadLine(std::string &line) {
    line.clear();
    bool tooLong = false;
    for (;;) {
        char c;
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            break;
        if (line.size() >= kLongestAddress)
            tooLong = true;
        else
            line += c;
    }
    if (tooLong)
        line.clear();
    return true;
}

pid_t StartOpener(const char *opener, const std::string &address) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    bool ready = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
                 posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
                 posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
                 posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                 posix_spawnattr_setpgroup(&attributes, 0) == 0 && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                 posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                 posix_spawnattr_setflags(&attributes,
                                          POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    std::string program = opener;
    std::string argument = address;
    char *argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = -1;
    if (ready && posix_spawn(&child, opener, &actions, &attributes, argv, environ) != 0)
        child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// An address as the game hands it: a letter first (never an option of the opener), no control byte.
bool IsAddress(const std::string &line) {
    if (line.empty() || !((line[0] >= 'a' && line[0] <= 'z') || (line[0] >= 'A' && line[0] <= 'Z')))
        return false;
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: %s OPENER [SECONDS_APART [MOST_RUNNING]]\n", argc > 0 ? argv[0] : "UrlOpener");
        return 2;
    }
    const char *opener = argv[1];
    const double apart = Number(argc, argv, 2, 1.0);
    const int most = static_cast<int>(Number(argc, argv, 3, 4));
    // It holds no folder of the game's.
    if (chdir("/") != 0)
        return 1;
    int running = 0;
    bool startedOnce = false;
    double lastStart = 0;
    for (std::string line; ReadLine(line);) {
        // The openers that ended since: each counts until it is reaped.
        for (int status; running > 0 && waitpid(-1, &status, WNOHANG) > 0;)
            --running;
        const double now = Now();
        char answer = 'f';
        if (!IsAddress(line)) {
            answer = 'f';
        } else if (running >= most) {
            answer = 'm';
        } else if (startedOnce && now - lastStart < apart) {
            answer = 's';
        } else if (StartOpener(opener, line) > 0) {
            answer = 'o';
            ++running;
            startedOnce = true;
            lastStart = now;
        }
        ssize_t written;
        do
            written = write(STDOUT_FILENO, &answer, 1);
        while (written < 0 && errno == EINTR);
        if (written != 1)
            return 1;
    }
    return 0;
}
