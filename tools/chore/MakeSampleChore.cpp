// Writes the sample game's chores through the engine's own writer: "hero_nod.chore",
// "hero_idle.chore" and "hero_walk.chore", each of which plays the sample animation of its name
// ("hero_nod.anm", ...; read from the same folder) on the agent "Hero" for the animation's length,
// fading in and out.
//
//   MakeSampleChore FOLDER
#include <cstdio>

#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreSubsystem.h"
#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tools/SampleToolSetup.h"

namespace {

template <class T> bool Serialize(const String &path, T &object, int32_t mode) {
    MetaStream stream;
    if (!stream.Open(path, mode))
        return false;
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    return !stream.HasFailed() && stream.Close();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleChore FOLDER\n");
        return 2;
    }
    const SampleToolSetup setup(SAMPLE_CHORE_NAME_TABLE);
    ChoreSubsystem::Initialize();
    ObjCacheMgr manager;
    ResourceCaches caches;
    caches.RegisterCaches(manager);
    const String folder(SampleToolSetup::Folder(argv[1]).c_str());

    // The animation files name their value classes, which are found among the descriptions built.
    MetaClassDescription_Typed<KeyframedValue<Vector3>>::GetMetaClassDescription();
    MetaClassDescription_Typed<KeyframedValue<Quaternion>>::GetMetaClassDescription();
    bool ok = true;
    for (const char *name : {"hero_nod", "hero_idle", "hero_walk"}) {
        const String animationName = String(name) + ".anm";
        const String choreName = String(name) + ".chore";
        // The chore takes the animation's length and curves from the animation itself.
        auto *animation = new Animation();
        if (!Serialize(folder + animationName, *animation, MetaStream::eMode_Read)) {
            delete animation;
            std::fprintf(stderr, "could not read %s\n", animationName.c_str());
            ok = false;
            continue;
        }
        manager.AddCachedObject(animationName, animation, MetaClassDescription_Typed<Animation>::GetMetaClassDescription());
        bool written = false;
        {
            Chore chore;
            chore.mName = choreName;
            ChoreAgent *hero = chore.GetAgent(chore.AddAgent("Hero", {}));
            const int32_t id = chore.AddResource(animationName);
            hero->AddResource(id);
            chore.GetResource(id)->AddBlock(0.0f, ChoreResource::kDefaultFade);
            chore.SetLength(-1.0f);
            written = Serialize(folder + choreName, chore, MetaStream::eMode_Write);
        }
        std::printf("%s %s\n", written ? "wrote" : "could not write", choreName.c_str());
        ok = written && ok;
    }
    ChoreSubsystem::Shutdown();
    return ok ? 0 : 1;
}
