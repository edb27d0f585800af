#include "Shared/GameWrapper/GameWriteBoundary.h"

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "platform/Audio/AudioCaptureFile.h"
#include "platform/Audio/SoundServerFolder.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "platform/Cocoa/OwnerFolder.h"
#include "platform/Cocoa/Workspace.h"
#include "platform/CoreFoundation/AppPreferences.h"
#include "platform/Landlock/WriteBoundary.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constinit LogChannel gWriteBoundaryLog("code", "WriteBoundary", LogChannel::kInfo);

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The places the game may write beneath.
std::vector<WriteBoundary::Allowed> GameFolders() {
    std::vector<WriteBoundary::Allowed> allowed;
    auto allow = [&allowed](const std::string &path, WriteBoundary::Rights rights) {
        const std::string folder = WithoutTrailingSlashes(path);
        // The root (a resource folder not set) would allow everything, a relative path nothing.
        if (folder.size() > 1 && folder[0] == '/')
            allowed.push_back({folder, rights});
    };
    using Rights = WriteBoundary::Rights;
    allow(GetResourcePath(), Rights::kEverything);
    if (const char *user = std::getenv("QUORVANE_USER_DIRECTORY"))
        allow(FixPathSeparators(user), Rights::kEverything);
    // Made now when missing: beneath the engine's folders nothing else may be made later.
    allow(GetUserDataPath(), Rights::kEverything);
    allow(GetUserCachePath(), Rights::kEverything);
    // The engine's config folder: the shared preferences file, its temporaries and the folder key.
    const std::string engineConfig = AppPreferences::EngineFolder();
    OwnerFolder::MakeWithParents(engineConfig);
    allow(engineConfig, Rights::kEverything);
    // The sound library's wave writer, where one is configured (the sound tests' capture): its one
    // file, made now when missing, may be written.
    if (const std::string wave = AudioCaptureFile::Path(); !wave.empty()) {
        const int file = ::open(wave.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file >= 0)
            ::close(file);
        allow(wave, Rights::kEverything);
    }
    return allowed;
}

} // namespace

void KeepWritesToGameFolders() {
    // The browser the opener starts writes where the user has it: its program starts outside.
    Cocoa::Workspace::StartOpener();
    // The sound server's client makes its folder in the config home at its first connection, and
    // keeps its runtime files in the engine's config folder where the environment names no place.
    SoundServerFolder::MakeMissing(AppPreferences::ConfigHome());
    SoundServerFolder::KeepRuntimeFilesIn(AppPreferences::ConfigHome(), AppPreferences::EngineFolder() + "/pulse-runtime");
    const WriteBoundary::Result result = WriteBoundary::Restrict(GameFolders());
    switch (result.outcome) {
    case WriteBoundary::Outcome::kRestricted:
        // The GL driver's shader cache lies outside the game's folders: it goes without, quietly.
        Cocoa::OpenGLContext::GoWithoutDiskCache();
        gWriteBoundaryLog.Debug("The kernel keeps the game's writes to its folders (Landlock version %d%s).", result.abi,
                                result.everyThread ? ", every thread" : "");
        break;
    case WriteBoundary::Outcome::kUnsupported:
        gWriteBoundaryLog.Info("The kernel offers no Landlock (%s): the game's writes are kept to its folders by the "
                               "engine's own checks only.",
                               std::strerror(result.error));
        break;
    case WriteBoundary::Outcome::kFailed:
        gWriteBoundaryLog.Warning("The kernel refused to keep the game's writes to its folders (Landlock version %d: "
                                  "%s); the engine's own checks keep them.",
                                  result.abi, std::strerror(result.error));
        break;
    }
}
