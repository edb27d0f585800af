#pragma once
// The resource layer around one fuzz input: the scratch folder as the game's data and home
// folder, and an object cache manager with a property-set cache, all made fresh for each input
// so that nothing one input loaded is seen by the next.
#include "core/Color.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/ContainerDescriptions.h"
#include "meta/PointerDescriptions.h"
#include "meta/d_bool.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ObjCache_Typed.h"
#include "resource/PropertySet.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzz {

inline String FolderPath() {
    String path((Start() + "/").c_str());
    String::ForwardSlashesToBackslashes(path);
    return path;
}

// The key classes of the seeds; a class is found by its name once it has been described.
inline void DescribeKeyClasses() {
    static const bool described = [] {
        MetaClassDescription_Typed<int32_t>::GetMetaClassDescription();
        MetaClassDescription_Typed<float>::GetMetaClassDescription();
        MetaClassDescription_Typed<d_bool>::GetMetaClassDescription();
        MetaClassDescription_Typed<String>::GetMetaClassDescription();
        MetaClassDescription_Typed<Vector3>::GetMetaClassDescription();
        MetaClassDescription_Typed<Quaternion>::GetMetaClassDescription();
        MetaClassDescription_Typed<Color>::GetMetaClassDescription();
        MetaClassDescription_Typed<DCArray<String>>::GetMetaClassDescription();
        MetaClassDescription_Typed<Handle<PropertySet>>::GetMetaClassDescription();
        MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
        return true;
    }();
    (void)described;
}

// A key of each class above.
inline void SetSampleKeys(PropertySet &set) {
    set.SetKeyValue("count", int32_t(3));
    set.SetKeyValue("speed", 0.5f);
    set.SetKeyValue("on", d_bool(true));
    set.SetKeyValue("title", String("a title"));
    set.SetKeyValue("place", Vector3(1.0f, 2.0f, 3.0f));
    set.SetKeyValue("turn", Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    set.SetKeyValue("tint", Color(1.0f, 0.5f, 0.25f, 1.0f));
    DCArray<String> words;
    words.Push_Back() = String("word");
    set.SetKeyValue("words", words);
    set.SetKeyValue("other", Handle<PropertySet>(String("parent.prop")));
    set.SetKeyValue("nested", PropertySet());
}

struct Resources {
    Resources() : mFolder(FolderPath(), true) {
        mFileSys.AddDirectory(&mFolder);
        mFileSys.SetHomeDirectory(&mFolder);
        mManager.AddCache(&mProps, "prop");
    }

    FileSysBase mFileSys;
    DirectoryWin32 mFolder;
    ObjCache_Typed<PropertySet> mProps;
    ObjCacheMgr mManager;
};

} // namespace fuzz
