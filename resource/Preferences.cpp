#include "resource/Preferences.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "Shared/Elements/FilenameUtils.h"
#include "core/ConsoleBase.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/FileSysBase.h"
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

} // namespace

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
