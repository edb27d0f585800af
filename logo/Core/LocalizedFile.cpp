/*
 * Resolves a relative name to the first place where it exists: as given, in the resource folder,
 * in the preferred localization, then in the development one. LocalizedPath, StatLocalizedFile and
 * the reading side of OpenLocalizedFile share FindLocalizedResource for this. The folders are
 * worked out on first use and kept in globals, so a later change of the environment has no effect
 * until SetLocalizationForTesting clears them.
 */
#include "logo/Core/LocalizedFile.h"

#include "logo/Core/ReadBeneath.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

std::string gResourcePath;
bool gResourcePathKnown = false;
std::string gPreferredLocalizationDir;
std::string gDevelopmentLocalizationDir;
bool gTestNames = false;
std::string gTestPreferred;
std::string gTestDevelopment;
std::string gPathBuffer;

bool StatOk(const std::string &path) {
    struct stat record;
    return stat(path.c_str(), &record) == 0;
}

// The localization folder, computed once: "/" when there is no such localization.
const std::string &LocalizationDir(std::string &dir, const std::string &name) {
    // Empty means not computed yet, so a missing localization needs a value of its own; callers
    // recognise it by a size of 1.
    if (dir.empty()) {
        if (name.empty())
            dir.push_back('/');
        else
            dir = GetResourcePath() + name + ".lproj/";
    }
    return dir;
}

} // namespace

const std::string &GetResourcePath() {
    if (!gResourcePathKnown) {
        gResourcePathKnown = true;
        char program[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
        if (length > 0) {
            program[length] = 0;
            std::string folder(program);
            // The last slash stays, so "/opt/app/bin/game" leads to "/opt/app/bin/../Resources/".
            folder.erase(folder.rfind('/') + 1);
            gResourcePath = folder + "../Resources/";
        } else {
            gResourcePath = "./";
        }
    }
    return gResourcePath;
}

std::string PreferredLocalizationName() {
    if (gTestNames)
        return gTestPreferred;
    // The first variable with a value decides, even when it names no folder. "fr:en" gives "fr"
    // and "de_DE.UTF-8" gives "de".
    for (const char *variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string name(value);
        name = name.substr(0, name.find(':'));
        name = name.substr(0, name.find_first_of("_.@"));
        // Only a plain language code names a folder; anything else (a path, the C locale) names none.
        if (name.empty() || name == "C" || name == "POSIX" ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
            return std::string();
        return name;
    }
    return std::string();
}

std::string FindLocalizedResource(const char *path) {
    if (!path)
        return std::string();
    // An absolute path is returned whether or not the file exists.
    if (path[0] == '/' || StatOk(path))
        return path;
    const std::string inResources = GetResourcePath() + path;
    if (StatOk(inResources))
        return inResources;
    const std::string &preferred = LocalizationDir(gPreferredLocalizationDir, PreferredLocalizationName());
    if (preferred.size() > 1 && StatOk(preferred + path))
        return preferred + path;
    const std::string &development = LocalizationDir(
        gDevelopmentLocalizationDir, gTestNames ? gTestDevelopment : std::string(DevelopmentLocalizationName()));
    if (development.size() > 1 && StatOk(development + path))
        return development + path;
    // Nothing matched, so the name goes back unchanged and the caller's own open or stat reports
    // the failure.
    return path;
}

const char *LocalizedPath(const char *path) {
    // The text lives in one shared buffer, so the returned pointer holds only until the next call.
    gPathBuffer = FindLocalizedResource(path);
    return gPathBuffer.c_str();
}

FILE *OpenLocalizedFile(const char *path, const char *mode) {
    // Modes starting with "r" search the folders, while "w" and "a" use the name as given, so a
    // new file is not redirected into a resource folder. A found file opened with "r+" goes to
    // fopen, plain reading to OpenBeneathItsFolder.
    if (mode && mode[0] == 'r' && !std::strchr(mode, 'w')) {
        const std::string found = FindLocalizedResource(path);
        return std::strchr(mode, '+') ? std::fopen(found.c_str(), mode) : OpenBeneathItsFolder(found.c_str(), mode);
    }
    return std::fopen(path, mode);
}

int StatLocalizedFile(const char *path, struct stat *record) {
    return stat(FindLocalizedResource(path).c_str(), record);
}

bool PathExists(const char *path) {
    struct stat record;
    return path && stat(path, &record) == 0;
}

long GetFileLength(FILE *file) {
    const long position = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    // Puts the position back, so the length can be asked for in the middle of reading.
    std::fseek(file, position, SEEK_SET);
    return length;
}

void SetLocalizationForTesting(const char *resourcePath, const char *preferred, const char *development) {
    gResourcePath = resourcePath ? resourcePath : "";
    // A null path clears the flag, and the next GetResourcePath works the folder out from the
    // executable again.
    gResourcePathKnown = resourcePath != nullptr;
    // One name is enough to replace both; the one left null then means no such localization.
    gTestNames = preferred || development;
    gTestPreferred = preferred ? preferred : "";
    gTestDevelopment = development ? development : "";
    // Emptying the cached folders makes the next lookup build them from the new names.
    gPreferredLocalizationDir.clear();
    gDevelopmentLocalizationDir.clear();
}
