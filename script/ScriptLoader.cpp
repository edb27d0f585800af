#include "script/ScriptLoader.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "meta/Blowfish.h"
#include "meta/FileInterface.h"
#include "resource/FileSysBase.h"

namespace {

// The whole file, deciphered when it is the enciphered twin; loaded names the file read. False,
// with errno set, when neither file opens (ENOENT, or EACCES for a file the file system refused) or the file passes what a script may be (EFBIG:
// 2 GB and more, which 32-bit positions cannot reach).
bool ReadScript(const char *name, std::vector<char> &bytes, String &loaded) {
    String twin(name);
    String::SetExtension(twin, "lenc");
    FileInterface *file = gpFileSys ? gpFileSys->OpenFile(twin, FileInterface::kModeRead) : nullptr;
    const bool enciphered = file != nullptr;
    loaded = enciphered ? twin : String(name);
    if (!file && gpFileSys)
        file = gpFileSys->OpenFile(String(name), FileInterface::kModeRead);
    if (!file) {
        // A file the file system refused (a link out of its folder, a FIFO) says so.
        if (errno != EACCES)
            errno = ENOENT;
        return false;
    }
    const int64_t size = file->GetSize();
    if (size > INT32_MAX) {
        file->Close();
        errno = EFBIG;
        return false;
    }
    file->Seek(0, FileInterface::kSeekBegin);
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    const int32_t got = bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<int32_t>(size));
    file->Close();
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (enciphered) {
        Blowfish cipher;
        cipher.Initialize();
        const auto whole = static_cast<int32_t>(bytes.size() - bytes.size() % 8);
        cipher.Decrypt(bytes.data(), whole);
    }
    return true;
}

} // namespace

int ScriptLoader::LoadFile(lua_State *L, const char *name) {
    std::vector<char> bytes;
    String loaded;
    errno = 0;
    if (!ReadScript(name, bytes, loaded)) {
        // The search may leave an unrelated errno behind: a name it does not find is missing.
        int error = errno ? errno : EIO;
        if (!gpFileSys || !gpFileSys->FileExists(String(name)))
            error = ENOENT;
        lua_pushfstring(L, "cannot read %s: %s", loaded.c_str(), std::strerror(error));
        return LUA_ERRFILE;
    }
    // An enciphered twin holds at least its script's first block: an empty one was cut or emptied,
    // and running it would run nothing without a word.
    if (bytes.empty() && loaded != String(name)) {
        lua_pushfstring(L, "cannot read %s: the enciphered script is empty", loaded.c_str());
        return LUA_ERRFILE;
    }
    // The chunk is named after the file read: the enciphered twin when it was that.
    const String chunkName = String("@") + loaded;
    return LoadBuffer(L, bytes.data(), bytes.size(), chunkName.c_str());
}

int ScriptLoader::LoadBuffer(lua_State *L, const char *text, size_t length, const char *chunkName) {
    if (length > 0 && text[0] == LUA_SIGNATURE[0]) {
        const bool fileName = chunkName && (chunkName[0] == '@' || chunkName[0] == '=');
        lua_pushfstring(L, "%s: precompiled chunks are not loaded", fileName ? chunkName + 1 : chunkName);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, text, length, chunkName);
}

void ScriptLoader::WriteEncryptedScript(const String &name) {
    if (!gpFileSys)
        return;
    String twin(name);
    String::SetExtension(twin, "lenc");
    FileInterface *plain = gpFileSys->OpenFile(name, FileInterface::kModeRead);
    if (!plain)
        return;
    std::vector<char> bytes;
    if (plain->Seek(0, FileInterface::kSeekEnd)) {
        const int32_t size = plain->Tell();
        plain->Seek(0, FileInterface::kSeekBegin);
        bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
        const int32_t got = bytes.empty() ? 0 : plain->Read(bytes.data(), size);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    plain->Close();
    gpFileSys->CopyFile(name, twin);
    gpFileSys->SetFileAccess(twin, 1);
    Blowfish cipher;
    cipher.Initialize();
    cipher.Encrypt(bytes.data(), static_cast<int32_t>(bytes.size() - bytes.size() % 8));
    FileInterface *file = gpFileSys->OpenFile(twin, FileInterface::kModeWrite);
    if (!file) {
        ReportWindowsError();
        return;
    }
    file->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    file->Close();
    if (ConsoleBase *console = ConsoleFor(nullptr))
        *console << "Create \"" << twin << "\"\n";
}
