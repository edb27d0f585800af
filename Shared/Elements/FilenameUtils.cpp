#include "Shared/Elements/FilenameUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

#include "Shared/Elements/PathCaseResolver.h"
#include "platform/Cocoa/Bundle.h"

namespace {

// One path buffer per thread, so a conversion on another thread never changes a path in use here.
struct PathBuffer {
    char *data = nullptr;
    size_t size = 0;
    ~PathBuffer() { std::free(data); }
};
thread_local PathBuffer tPathBuffer;

// Copies path into the path buffer (path may lie in the buffer), turning every `from` into `to`.
const char *CopyToPathBuffer(const char *path, char from, char to) {
    if (!path)
        path = "";
    const size_t length = std::strlen(path);
    PathBuffer &buffer = tPathBuffer;
    if (length + 1 > buffer.size) {
        char *grown = static_cast<char *>(std::malloc(length + 11));
        if (!grown)
            return "";
        std::memcpy(grown, path, length + 1);
        std::free(buffer.data);
        buffer.data = grown;
        buffer.size = length + 11;
    } else {
        std::memmove(buffer.data, path, length + 1);
    }
    if (from != to)
        for (char *c = buffer.data; *c; ++c)
            if (*c == from)
                *c = to;
    return buffer.data;
}

// The user's data or cache home: an absolute $XDG_... value, else $HOME joined with the default.
std::string UserHome(const char *variable, const char *homeRelative) {
    const char *xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/')
        return xdg;
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + homeRelative;
    return {};
}

// The engine's own folder under the user's data and cache homes, which holds one folder per game.
constexpr const char *kEngineFolder = "Quorvane";
constexpr size_t kGameFolderMax = 64;

bool SafeFolderCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '.' || c == '_' || c == '-';
}

bool FolderNameEdge(char c) {
    return c == ' ' || c == '.' || c == '_' || c == '-';
}

} // namespace

std::string UserFolderName(const std::string &name) {
    std::string safe;
    for (char c : name) {
        if (SafeFolderCharacter(c))
            safe += c;
        else if (safe.empty() || safe.back() != '_')
            safe += '_';
    }
    size_t begin = 0;
    while (begin < safe.size() && FolderNameEdge(safe[begin]))
        ++begin;
    size_t end = std::min(safe.size(), begin + kGameFolderMax);
    while (end > begin && FolderNameEdge(safe[end - 1]))
        --end;
    return safe.substr(begin, end - begin);
}

namespace {

// A game that names no folder gets one of its own all the same: its data folder's name (the
// application's, for Name/Contents/Resources) and a hash of that folder's path, so two such games
// never share one.
std::string UnnamedGameFolder() {
    std::string folder = Bundle::ResourceFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    uint32_t hash = 2166136261u;
    for (unsigned char c : folder)
        hash = (hash ^ c) * 16777619u;
    auto lastComponent = [](std::string &path) {
        const size_t slash = path.rfind('/');
        std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        path.erase(slash == std::string::npos ? 0 : slash);
        return last;
    };
    std::string rest = folder;
    std::string name = lastComponent(rest);
    if (name == "Resources") {
        std::string above = rest;
        if (lastComponent(above) == "Contents")
            name = lastComponent(above);
    }
    name = UserFolderName(name);
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "%08x", static_cast<unsigned>(hash));
    return (name.empty() ? std::string("game") : name) + "-" + suffix;
}

const char *UserFolder(std::string &known, const char *variable, const char *homeRelative, const char *key) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (!known.empty())
        return known.c_str();
    const std::string home = UserHome(variable, homeRelative);
    if (home.empty())
        return ".";
    // The strings file answers the key itself when it has no such entry.
    const std::string given = Bundle::LocalizedString("Elements", key);
    std::string name = given == key ? std::string() : UserFolderName(given);
    if (name.empty())
        name = UnnamedGameFolder();
    std::string path = home + "/" + kEngineFolder + "/" + name;
    CreateDirectoryPath(path.c_str());
    path += '/';
    known = path;
    return known.c_str();
}

bool Exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

const char *FixPathSeparators(const char *path) { return CopyToPathBuffer(path, '\\', '/'); }

const char *FixPathSeparatorsToWindows(const char *path) { return CopyToPathBuffer(path, '/', '\\'); }

const char *LocalizedPath(const char *path) { return CopyToPathBuffer(path, 0, 0); }

size_t PathBufferSize() { return tPathBuffer.size; }

std::string SystemPath(const char *path) { return PathCaseResolver::Instance().Resolve(FixPathSeparators(path)); }

const char *GetResourcePath() {
    // Worked out again when the resource folder was set since (the data folder given later).
    static std::mutex mutex;
    static uint32_t madeUnder = 0; // Bundle::ResourceFolderChanges() + 1; 0: not yet
    static std::string path;
    std::lock_guard<std::mutex> lock(mutex);
    if (madeUnder != Bundle::ResourceFolderChanges() + 1) {
        path = Bundle::ResourceFolder();
        if (path.empty() || path.back() != '/')
            path += '/';
        madeUnder = Bundle::ResourceFolderChanges() + 1;
    }
    return path.c_str();
}

const char *GetUserDataPath() {
    static std::string known;
    return UserFolder(known, "XDG_DATA_HOME", "/.local/share", "userDataPath");
}

const char *GetUserCachePath() {
    static std::string known;
    return UserFolder(known, "XDG_CACHE_HOME", "/.cache", "userCachePath");
}

void CreateDirectoryPath(const char *path) {
    if (!path || !*path)
        return;
    const std::string resolved = SystemPath(path);
    if (Exists(resolved))
        return;
    std::string partial = resolved[0] == '/' ? "/" : "";
    size_t pos = 0;
    while (pos < resolved.size()) {
        size_t end = resolved.find('/', pos);
        if (end == std::string::npos)
            end = resolved.size();
        const std::string component = resolved.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (!partial.empty() && partial.back() != '/')
            partial += '/';
        partial += component;
        if (!Exists(partial) && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return;
    }
}

void AppendSlash(char *text, size_t bufferSize) {
    if (!text || bufferSize == 0)
        return;
    const size_t length = strnlen(text, bufferSize);
    if (length == bufferSize || (length > 0 && text[length - 1] == '/'))
        return;
    if (length + 2 <= bufferSize) {
        text[length] = '/';
        text[length + 1] = 0;
    }
}

void AppendBackslash(char *text, size_t bufferSize) {
    if (!text || bufferSize == 0)
        return;
    const size_t length = strnlen(text, bufferSize);
    if (length == bufferSize || (length > 0 && text[length - 1] == '\\'))
        return;
    if (length + 2 <= bufferSize) {
        text[length] = '\\';
        text[length + 1] = 0;
    }
}

void AppendBackslash(char *&ownedText) {
    const size_t length = ownedText ? std::strlen(ownedText) : 0;
    if (length > 0 && ownedText[length - 1] == '\\')
        return;
    char *grown = static_cast<char *>(std::realloc(ownedText, length + 2));
    if (!grown)
        throw std::exception();
    grown[length] = '\\';
    grown[length + 1] = 0;
    ownedText = grown;
}

char *ExpandWithBackslash(char *text, size_t bufferSize) {
    const size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\\')
        return text;
    if (length + 2 > bufferSize)
        throw std::length_error(std::string("couldn't expand:") + text);
    text[length] = '\\';
    text[length + 1] = 0;
    return text;
}

void ToForwardSlashes(char *text) {
    for (; text && *text; ++text)
        if (*text == '\\')
            *text = '/';
}

void ToBackslashes(char *text) {
    for (; text && *text; ++text)
        if (*text == '/')
            *text = '\\';
}

const char *GetNamePart(const char *path) {
    if (!path)
        return nullptr;
    const char *separator = std::strrchr(path, '\\');
    if (!separator)
        separator = std::strrchr(path, '/');
    return separator ? separator + 1 : nullptr;
}

const char *GetFileNamePart(const char *path) {
    if (!path)
        return nullptr;
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool FileExists(const char *path) {
    struct stat info;
    return StatPath(path, &info) == 0;
}

int StatPath(const char *path, struct stat *info) {
    if (!path || !info)
        return -1;
    return stat(SystemPath(path).c_str(), info);
}

int64_t GetDescriptorSize(int descriptor) {
    const off_t position = lseek(descriptor, 0, SEEK_CUR);
    if (position < 0)
        return -1;
    const off_t end = lseek(descriptor, 0, SEEK_END);
    lseek(descriptor, position, SEEK_SET);
    return end;
}

namespace Windows {

char *_fullpath(char *buffer, const char *path, size_t bufferSize) {
    if (!buffer || !path || bufferSize == 0)
        return nullptr;
    std::string result;
    if (path[0] == '\\' || path[0] == '/') {
        result = path;
    } else {
        std::string folder(256, '\0');
        while (!getcwd(folder.data(), folder.size())) {
            if (errno != ERANGE)
                return nullptr;
            folder.resize(folder.size() * 2);
        }
        folder.resize(std::strlen(folder.c_str()));
        result = folder;
        if (result.empty() || result.back() != '/')
            result += '/';
        result += path;
        ToBackslashes(result.data());
    }
    const size_t length = std::min(result.size(), bufferSize - 1);
    std::memcpy(buffer, result.data(), length);
    buffer[length] = 0;
    return buffer;
}

DWORD GetFullPathName(const char *path, DWORD bufferSize, char *buffer, char **namePart) {
    if (namePart)
        *namePart = nullptr;
    if (buffer && bufferSize)
        std::memset(buffer, 0, bufferSize);
    try {
        if (!path)
            throw std::invalid_argument("GetFullPathName: no path");
        std::string text(path);
        if (text == "." || text == "..")
            text += '\\';
        if (text.find_first_of("\\/") == std::string::npos)
            text = ".\\" + text;
        ToBackslashes(text.data());
        if (buffer && bufferSize) {
            const size_t copied = std::min<size_t>(text.size(), bufferSize - 1);
            std::memcpy(buffer, text.data(), copied);
            buffer[copied] = 0;
        }
        const DWORD length = static_cast<DWORD>(text.size());
        if (length < bufferSize && buffer && namePart)
            *namePart = buffer + text.rfind('\\') + 1;
        return length;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 0;
    }
}

} // namespace Windows
