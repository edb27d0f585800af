#include "Shared/GameWrapper/GameAppDelegate.h"

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/WindowsCompat/LaunchClock.h"
#include "engine/GameEngine.h"
#include "platform/Cocoa/EventLoop.h"
#include "platform/GameShell/GameThread.h"

#include <cerrno>
#include <thread>
#include <unistd.h>

namespace {

constinit LogChannel gLog(__FILE__, nullptr, LogChannel::kError);

// Creates every folder listed under "dataDirs" in the bundle's defaults, relative to the resource folder.
void CreateDataDirs() {
    ConstPropertyListRef dirs = PlistPrefs::Get().CopyDefaultsValue("dataDirs");
    if (!dirs || !dirs->Is(PropertyList::Kind::Array))
        return;
    for (const PropertyListRef &dir : dirs->Array())
        if (dir && dir->Is(PropertyList::Kind::String) && !dir->Text().empty())
            CreateDirectoryPath(dir->Text().c_str());
}

} // namespace

int GameAppDelegate::run() {
    Windows::StartLaunchClock();
    // The display is started here, on the main thread, which owns the windows from now on.
    Cocoa::EventLoop::Claim();
    int result = 0;
    std::thread game([this, &result] {
        result = mainWinThreadProc();
        mGameThreadDone = true;
    });
    Cocoa::EventLoop::RunUntil(mGameThreadDone);
    game.join();
    return result;
}

int GameAppDelegate::mainWinThreadProc() {
    GameThreadRegister();
    const char *resources = GetResourcePath();
    if (chdir(resources) != 0) {
        gLog.Error("Failed to set base data directory (%s), err %d. Probably have funny characters in a "
                   "directory name on disk somewhere along the way",
                   resources, errno);
        return 1;
    }
    CreateDataDirs();
    // The engine's own result is not the program's: when it returns, the application ends normally.
    GameThreadMain();
    return 0;
}
