#include "resource/Preferences.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/WriteWhole.h"
#include "core/ConsoleBase.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/FileSysBase.h"
#include "resource/Function.h"
#include "resource/PropertySet.h"

namespace {

constexpr const char *kPrefsName = "prefs.prop";

// An empty preference set, written as "prefs.prop" into the home directory.
void WriteEmptyPrefs() {
    if (!gpFileSys)
        return;
    MetaStream stream;
    if (!stream.Open(gpFileSys->GetHomeDirectory() + kPrefsName, MetaStream::eMode_Write))
        return;
    PropertySet empty;
    PerformMetaOperation(&empty, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    stream.Close();
}

// A "prefs.prop" on disk that could not be read is kept beside the new one as "prefs.prop.bad".
void KeepDamagedPrefs() {
    String path(kPrefsName);
    if (!gpFileSys || !gpFileSys->ResolveFileName(path))
        return;
    FileSys_Directory *holder = gpFileSys->FindFileDirectory(String(kPrefsName));
    if (!holder || !holder->IsWritable())
        return;
    const std::string from = FixPathSeparators(path.c_str());
    const std::string to = from + ".bad";
    const bool kept = std::rename(from.c_str(), to.c_str()) == 0;
    if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kWarning))
        *console << "Load: \"" << path << "\" is damaged; "
                 << (kept ? "it is kept as \"prefs.prop.bad\" and new preferences are made.\n"
                          : "it could not be kept aside and is replaced.\n");
}

// The kept copy of the preferences' file and where it goes. The game thread makes a new copy outside
// the lock and only swaps it in under it, so a stuck game thread never holds it.
std::mutex gKeptMutex;
std::vector<uint8_t> gKeptBytes;
std::string gKeptPath;
bool gKeeping = false;

void MakeKeptCopy(PropertySet *set) {
    if (!set || !gpFileSys)
        return;
    String name(kPrefsName);
    if (!gpFileSys->CompleteName(name) && !gpFileSys->ResolveWritableFileName(name))
        return;
    std::string path = FixPathSeparators(name.c_str());
    std::vector<uint8_t> bytes;
    MetaStream stream;
    stream.OpenInMemory(bytes);
    PerformMetaOperation(set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    if (!stream.Close())
        return;
    std::lock_guard<std::mutex> lock(gKeptMutex);
    if (!gKeeping)
        return;
    gKeptBytes.swap(bytes);
    gKeptPath.swap(path);
}

} // namespace

void Preferences::KeepCopy(PropertySet &prefs) {
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        gKeeping = true;
    }
    MakeKeptCopy(&prefs);
    prefs.mValueCallbacks.AddCallback(new Function<PropertySet>(&MakeKeptCopy));
    prefs.mStructureCallbacks.AddCallback(new Function<PropertySet>(&MakeKeptCopy));
}

void Preferences::ForgetKeptCopy() {
    std::lock_guard<std::mutex> lock(gKeptMutex);
    gKeeping = false;
    std::vector<uint8_t>().swap(gKeptBytes);
    gKeptPath.clear();
}

bool Preferences::WriteKeptCopy(std::string &path) {
    path.clear();
    std::lock_guard<std::mutex> lock(gKeptMutex);
    if (gKeptPath.empty() || gKeptBytes.empty())
        return false;
    path = gKeptPath;
    // A new file beside the target, never one that was there (nor a link), then put in its place.
    std::string temp = gKeptPath + ".XXXXXX";
    const int descriptor = mkostemp(temp.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // Readable as the file it replaces was written (a new file here would be the owner's alone).
    fchmod(descriptor, 0644);
    const bool wrote = WriteWhole(descriptor, gKeptBytes.data(), gKeptBytes.size());
    const bool closed = close(descriptor) == 0;
    if (!wrote || !closed || std::rename(temp.c_str(), gKeptPath.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool Preferences::Load(Handle<PropertySet> &prefs) {
    prefs = String(kPrefsName);
    if (!prefs.GetObject()) {
        KeepDamagedPrefs();
        WriteEmptyPrefs();
        prefs = String(kPrefsName);
        if (CachedObjInterface *record = prefs.GetHandleObjectInfo())
            record->Revert();
    }
    PropertySet *set = prefs.GetObject();
    if (!gpFileSys)
        return set != nullptr;

    gpFileSys->ChangeDirectory(".\\Properties\\Preferences\\");
    List<String> names;
    for (String name = gpFileSys->FindFirstFile("prefs_*"); !name.empty();
         name = gpFileSys->FindNextFile("prefs_*"))
        names.push_back(name);
    if (set)
        for (const String &name : names) {
            Handle<PropertySet> parent(String::GetFileName(name));
            if (parent.GetObject() && !set->IsMyParent(parent, true))
                set->AddParent(parent);
        }
    // Only in a folder the game may write: a read-only install keeps its files' modes, and the
    // preferences are written to the user directory then.
    if (FileSys_Directory *holder = gpFileSys->FindFileDirectory(String(kPrefsName)))
        if (holder->IsWritable() && access(FixPathSeparators(holder->GetPath().c_str()), W_OK) == 0)
            gpFileSys->SetFileAccess(kPrefsName, 1);
    return set != nullptr;
}
