#include "resource/MetaStreamFileSys.h"

#include "resource/FileSysBase.h"
#include "resource/ResourceRequester.h"

// The newest file system serves meta streams, as it is the engine's file system.
void MetaStreamFileSys::Install() {
    MetaFileSystem::Install(this);
}

void MetaStreamFileSys::Uninstall() {
    if (MetaFileSystem::Installed() == this)
        MetaFileSystem::Install(nullptr);
}

bool MetaStreamFileSys::ResolveFileName(String &name) {
    return mFileSys.ResolveFileName(name);
}

bool MetaStreamFileSys::ResolveWritableFileName(String &name) {
    return mFileSys.ResolveWritableFileName(name);
}

bool MetaStreamFileSys::ResetWorkingDirectory() {
    return mFileSys.ResetWorkingDirectory();
}

bool MetaStreamFileSys::ChangeDirectory(const String &path) {
    return mFileSys.ChangeDirectory(path);
}

String MetaStreamFileSys::GetWorkingDirectory() {
    return mFileSys.GetWorkingDirectory();
}

String MetaStreamFileSys::GetHomeDirectory() {
    return mFileSys.GetHomeDirectory();
}

FileInterface *MetaStreamFileSys::Open(const String &name, const char *mode) {
    return mFileSys.Open(name, mode);
}

void MetaStreamFileSys::DeleteFile(const String &name) {
    mFileSys.DeleteFile(name);
}

int32_t MetaStreamFileSys::SetFileAccess(const String &name, int32_t bits) {
    return mFileSys.SetFileAccess(name, bits);
}

// Only a folder searched before the one that failed: what is written there is what the search finds.
String MetaStreamFileSys::GetFallbackWriteFolder(const String &folder) {
    for (FileSys_Directory *directory = mFileSys.mDirectories.mpHead; directory; directory = directory->mpNext) {
        const String path = directory->GetPath();
        if (FileSysBase::IsInside(folder, path))
            break;
        if (directory->IsWritable())
            return path;
    }
    return String();
}

// The directory of the search list the folder lies in: those are the folders the engine may write.
String MetaStreamFileSys::GetConfiningFolder(const String &folder) {
    for (FileSys_Directory *directory = mFileSys.mDirectories.mpHead; directory; directory = directory->mpNext) {
        const String path = directory->GetPath();
        if (FileSysBase::IsInside(folder, path))
            return path;
    }
    return String();
}

void MetaStreamFileSys::DescribeWriter(std::string &out) {
    const ResourceRequester *requester = ResourceRequester::Current();
    if (requester && requester != &ResourceRequester::Optional())
        requester->Describe(out);
}
