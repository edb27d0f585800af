#include "resource/MetaStreamFileSys.h"

#include "resource/FileSysBase.h"

namespace {

MetaStreamFileSys gMetaStreamFileSys;

} // namespace

void MetaStreamFileSys::Install() {
    if (!MetaFileSystem::Installed())
        MetaFileSystem::Install(&gMetaStreamFileSys);
}

void MetaStreamFileSys::Uninstall() {
    if (MetaFileSystem::Installed() == &gMetaStreamFileSys)
        MetaFileSystem::Install(nullptr);
}

bool MetaStreamFileSys::ResolveFileName(String &name) {
    return gpFileSys && gpFileSys->ResolveFileName(name);
}

bool MetaStreamFileSys::ResolveWritableFileName(String &name) {
    return gpFileSys && gpFileSys->ResolveWritableFileName(name);
}

bool MetaStreamFileSys::ResetWorkingDirectory() {
    return gpFileSys && gpFileSys->ResetWorkingDirectory();
}

bool MetaStreamFileSys::ChangeDirectory(const String &path) {
    return gpFileSys && gpFileSys->ChangeDirectory(path);
}

String MetaStreamFileSys::GetWorkingDirectory() {
    return gpFileSys ? gpFileSys->GetWorkingDirectory() : String();
}

String MetaStreamFileSys::GetHomeDirectory() {
    return gpFileSys ? gpFileSys->GetHomeDirectory() : String();
}

FileInterface *MetaStreamFileSys::Open(const String &name, const char *mode) {
    return gpFileSys ? gpFileSys->Open(name, mode) : nullptr;
}

void MetaStreamFileSys::DeleteFile(const String &name) {
    if (gpFileSys)
        gpFileSys->DeleteFile(name);
}

int32_t MetaStreamFileSys::SetFileAccess(const String &name, int32_t bits) {
    return gpFileSys ? gpFileSys->SetFileAccess(name, bits) : 0;
}
