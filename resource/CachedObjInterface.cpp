#include "resource/CachedObjInterface.h"

#include "Shared/WindowsCompat/FileHandles.h"
#include "core/ConsoleBase.h"
#include "meta/MetaFileSystem.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/FileSysBase.h"
#include "resource/MissingResourceReport.h"
#include "resource/ObjCacheInterface.h"
#include "resource/ResourceRequester.h"

namespace {

// A record whose load is under way asks for the resources its data name.
class LoadingRecordRequester final : public ResourceRequester {
public:
    explicit LoadingRecordRequester(const String &name) : mName(name) {}
    void Describe(std::string &out) const override {
        out += '"';
        out += mName;
        out += '"';
    }

private:
    const String &mName;
};

} // namespace

CachedObjInterface::CachedObjInterface(Ptr<ObjCacheInterface> cache, std::string_view name, int32_t flags)
    : mpCacheInterface(cache), mObjectName(name), mFlags(flags) {}

CachedObjInterface::~CachedObjInterface() {
    mpCacheInterface = nullptr;
}

void *CachedObjInterface::GetHandleObjectPointer() {
    if (!mpObject) {
        // A name that had no file is looked up again once the program has written files since.
        if (mbFileMissing && Windows::GetFilesChangedCount() != mFilesChangedWhenMissing)
            mFlags |= eLoadOnDemand;
        if (mFlags & eLoadOnDemand)
            Load();
        else if (mbFileMissing && !mbMissingTold)
            TellMissing();
    }
    return mpObject;
}

void CachedObjInterface::NoteRequester() {
    if (!mRequestedBy.empty())
        return;
    const ResourceRequester *requester = ResourceRequester::Current();
    if (requester && requester != &ResourceRequester::Optional())
        requester->Describe(mRequestedBy);
}

void CachedObjInterface::TellMissing() {
    // A resource nobody asked for by name is only probed for (the stream's debug line says so), and
    // so is one looked up as optional now. Whoever merely touches the record (a walk over the
    // cache, a comparison) is no asker.
    if (mRequestedBy.empty() || ResourceRequester::Current() == &ResourceRequester::Optional())
        return;
    mbMissingTold = true;
    // A file that is there but does not open as a resource has been named by its reader.
    String found = mObjectName;
    if (MetaFileSystem::Get().ResolveFileName(found))
        return;
    MissingResourceReport::Write(mObjectName, mRequestedBy);
}

void CachedObjInterface::SetHandleObjectPointer(void *object) {
    mpObject = object;
    if (mpCacheInterface && object)
        PerformMetaOperation(object, GetClassDescription(), nullptr, MetaOp_AddToCache, nullptr, this);
}

void *CachedObjInterface::ConstructObject() {
    void *object = GetObject();
    if (object) {
        MetaClassDescription *objectClass = GetObjectClassDescription();
        mpObject = nullptr;
        objectClass->Destroy(object);
        objectClass->Construct(object);
    } else {
        object = GetClassDescription()->New();
    }
    SetHandleObjectPointer(object);
    return object;
}

void CachedObjInterface::MarkForReload() {
    mFlags &= ~eLoadFailed;
    mFlags |= eLoadOnDemand;
}

bool CachedObjInterface::Revert() {
    // A loaded object is re-read in place, which leaves it empty when the file is damaged: the file
    // is first read into a scratch object, and the loaded one is kept when that read fails.
    if (mpObject) {
        MetaClassDescription *objectClass = GetObjectClassDescription();
        void *probe = objectClass ? objectClass->New() : nullptr;
        if (probe) {
            MetaStream stream;
            bool sound = stream.Open(mObjectName, MetaStream::eMode_Read);
            if (sound) {
                PerformMetaOperation(probe, objectClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                                     &stream);
                sound = !stream.HasFailed();
                stream.Close();
            }
            objectClass->Delete(probe);
            if (!sound) {
                if (ConsoleBase *console = ConsoleFor(nullptr, ConsoleBase::kError))
                    *console << "Revert: \"" << mObjectName << "\" could not be read; the loaded object is kept.\n";
                return false;
            }
        }
    }
    mFlags |= eLoadOnDemand;
    return Load();
}

bool CachedObjInterface::Load() {
    if (!(mFlags & eLoadOnDemand))
        return !(mFlags & eLoadFailed);
    mFlags &= ~(eLoadOnDemand | eLoadFailed);

    // Counted before the look, so a file written meanwhile is not missed.
    const uint32_t filesChanged = Windows::GetFilesChangedCount();
    MetaStream stream;
    if (!stream.Open(mObjectName, MetaStream::eMode_Read)) {
        mFlags |= eLoadFailed;
        mbFileMissing = true;
        mFilesChangedWhenMissing = filesChanged;
        TellMissing();
        return false;
    }
    mbFileMissing = false;
    mbMissingTold = false;
    const bool rebuilt = mpObject != nullptr;
    void *object = ConstructObject();
    MetaClassDescription *objectClass = object ? GetObjectClassDescription() : nullptr;
    if (!objectClass) {
        mFlags |= eLoadFailed;
        return false;
    }
    const int32_t locks = mHandleLockCount;
    {
        // The resources the data name are asked for by this one.
        const LoadingRecordRequester requester(mObjectName);
        const ResourceRequester::Scope asking(requester);
        PerformMetaOperation(object, objectClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                             &stream);
    }
    const bool damaged = stream.HasFailed();
    stream.Close();

    if (ConsoleBase *console = mHandleLockCount > locks ? ConsoleFor() : nullptr)
        *console << "Object \"" << mObjectName << "\" created circular reference.\n";
    if (damaged) {
        // Nothing half-read stays: an object others already point to is left empty, a new one goes.
        if (rebuilt) {
            mpObject = nullptr;
            objectClass->Destroy(object);
            objectClass->Construct(object);
            SetHandleObjectPointer(object);
        } else {
            mpObject = nullptr;
            objectClass->Delete(object);
        }
        mFlags |= eLoadFailed;
        return false;
    }
    return true;
}

bool CachedObjInterface::QuickSave() {
    if (mFlags & (eLoadOnDemand | eLoadFailed))
        Load();
    void *object = GetObject();
    if (!object)
        return false;

    String name = mObjectName;
    // A resource that only an archive holds is saved as a loose file of the home directory.
    if (!gpFileSys || (!gpFileSys->CompleteName(name) && !gpFileSys->ResolveWritableFileName(name))) {
        if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kError))
            *console << "QuickSave"
                     << ": No file named \"" << mObjectName << "\" could be found!\n";
        return false;
    }
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Write))
        return false;
    PerformMetaOperation(object, GetObjectClassDescription(), nullptr, MetaOp_Serialize,
                         &Meta::MetaOperation_Serialize, &stream);
    if (!stream.Close())
        return false;
    if (ConsoleBase *console = FileSysBase::Console(ConsoleBase::kDebug))
        *console << "QuickSave"
                 << ": Saved to \"" << name << "\".\n";
    return true;
}

void CachedObjInterface::MetaOperation_ScriptLock(void *pObj, const MetaClassDescription *,
                                                  const MetaMemberDescription *, void *) {
    ++static_cast<CachedObjInterface *>(pObj)->mHandleLockCount;
}

void CachedObjInterface::MetaOperation_ScriptUnlock(void *pObj, const MetaClassDescription *,
                                                    const MetaMemberDescription *, void *) {
    // A record of no cache lives as long as its locks, the script's as well as the handles'.
    auto *record = static_cast<CachedObjInterface *>(pObj);
    if (--record->mHandleLockCount == 0 && !record->mpCacheInterface)
        delete record;
}

void CachedObjInterface::MetaOperation_ToString(void *pObj, const MetaClassDescription *,
                                                const MetaMemberDescription *, void *pArgs) {
    *static_cast<String *>(pArgs) = static_cast<CachedObjInterface *>(pObj)->mObjectName;
}

MetaClassDescription *CachedObjInterface::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<CachedObjInterface>([](MetaClassDescription &description) {
        static MetaOperationDescription scriptLock, scriptUnlock, toString;
        MetaHelpers::InstallOperation(description, scriptLock, MetaOp_ScriptLockID,
                                      &MetaOperation_ScriptLock);
        MetaHelpers::InstallOperation(description, scriptUnlock, MetaOp_ScriptUnlockID,
                                      &MetaOperation_ScriptUnlock);
        MetaHelpers::InstallOperation(description, toString, MetaOp_ToStringID, &MetaOperation_ToString);

        static MetaHelpers::MemberStorage<Ptr<ObjCacheInterface>> cache;
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<int32_t> flags, locks;
        MetaHelpers::AddMember(
            description, cache, "mpCacheInterface",
            MetaHelpers::MemberOffset<CachedObjInterface>(&CachedObjInterface::mpCacheInterface));
        MetaHelpers::AddMember(
            description, name, "mObjectName",
            MetaHelpers::MemberOffset<CachedObjInterface>(&CachedObjInterface::mObjectName));
        MetaHelpers::AddMember(description, flags, "mFlags",
                               MetaHelpers::MemberOffset<CachedObjInterface>(&CachedObjInterface::mFlags));
        MetaHelpers::AddMember(
            description, locks, "mHandleLockCount",
            MetaHelpers::MemberOffset<CachedObjInterface>(&CachedObjInterface::mHandleLockCount));
    });
}
