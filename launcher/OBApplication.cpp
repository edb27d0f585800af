/*
 * Picks a build name from the processor data, then swaps the running program's file for a symbolic
 * link to that name. finishLaunching gathers the inputs and setUp does the work inside one try
 * block: a failing step throws simpleException, and the single handler logs it, shows it and
 * returns false. The link names are relative, so the change of directory has to come before they
 * are used.
 */
#include "launcher/OBApplication.h"

#include "launcher/simpleException.h"
#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/SystemLog.h"

#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {

void Log(const std::string &line) {
    SystemLog::Write(SystemLog::kInfo, line.c_str());
}

// This program's own file; empty when the system does not say.
std::string ExecutablePath() {
    char path[4096];
    // readlink adds no terminator, so one byte is held back for the zero written below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return std::string();
    path[length] = '\0';
    return path;
}

std::string WorkingDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof(path)) ? std::string(path) : std::string();
}

} // namespace

const char *OBApplication::buildNameFor(const HostInfo::BasicInfo &host) {
    if (host.cpuType == HostInfo::kCpuTypePowerPC) {
        // Subtypes fall into three ranges: 100 and up give PlayerG5, 10 to 99 PlayerG4, 9 and
        // below PlayerG3.
        if (host.cpuSubtype > 99)
            return "PlayerG5";
        if (host.cpuSubtype <= 9)
            return "PlayerG3";
        return "PlayerG4";
    }
    if (host.cpuType == HostInfo::kCpuTypeX86)
        return "PlayerI1";
    return "PlayerG3";
}

void OBApplication::finishLaunching() {
    HostInfo::BasicInfo host;
    HostInfo::Read(host);
    setUp(host, ExecutablePath());
}

bool OBApplication::setUp(const HostInfo::BasicInfo &host, const std::string &executablePath) {
    try {
        const std::string build = buildNameFor(host);
        Log("Loading binary " + build);
        if (executablePath.empty())
            throw simpleException("executable URL not returned", 0);
        Log("Current executable:" + executablePath);
        std::string name = executablePath;
        const size_t slash = executablePath.rfind('/');
        if (slash != std::string::npos) {
            // For an executable directly under the root the slash is at 0 and substr would give an
            // empty folder name, so "/" is used.
            const std::string folder = slash == 0 ? std::string("/") : executablePath.substr(0, slash);
            const int changed = chdir(folder.c_str());
            if (changed != 0)
                throw simpleException("could not change directory", changed);
            name = executablePath.substr(slash + 1);
        }
        Log("Current path:" + WorkingDirectory());
        // The link is made beside the executable and renamed over it in one step.
        const std::string temporary = "." + name + ".link";
        // A link left by an interrupted run would make symlink fail, so it goes first; normally
        // there is none, and the result is ignored.
        unlink(temporary.c_str());
        // The target is a bare name, so it resolves in the folder that holds the link. symlink
        // does not check that such a file exists.
        const int linked = symlink(build.c_str(), temporary.c_str());
        if (linked != 0)
            throw simpleException("symlink failed", linked);
        const int replaced = std::rename(temporary.c_str(), name.c_str());
        if (replaced != 0) {
            // The executable is still in place here, so just the temporary link has to be removed.
            unlink(temporary.c_str());
            throw simpleException("unlink failed", replaced);
        }
        Cocoa::AlertPanel("Setup Complete",
                          "The setup for this application is complete.\nAfter you hit OK, please re-run this "
                          "application to use it.",
                          "OK")
            .RunModal();
        return true;
    } catch (const simpleException &failure) {
        char line[512];
        std::snprintf(line, sizeof(line), "%s (%d)", failure.what(), failure.code());
        Log(line);
        Cocoa::AlertPanel("Application Error",
                          std::string("There was an error while setting up this application. Please either run "
                                      "this again or reinstall this application.\n\n") +
                              line,
                          "OK")
            .RunModal();
        return false;
    }
}
