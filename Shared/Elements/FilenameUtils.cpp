#include "Shared/Elements/FilenameUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/random.h>
#include <unistd.h>

#include "Shared/Elements/PathCaseResolver.h"
#include "Shared/Elements/WriteWhole.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/OwnerFolder.h"
#include "platform/Cocoa/SystemLog.h"
#include "platform/CoreFoundation/AppPreferences.h"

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

// The length of the valid UTF-8 sequence of two to four bytes at text[at] that a folder name
// keeps (a letter beyond ASCII), else 0: overlong forms, surrogates, values past U+10FFFF, the C1
// control characters and the line and paragraph separators are not kept.
size_t KeptMultiByte(const std::string &text, size_t at) {
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    uint32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value <= 0x9F ||
        value == 0x2028 || value == 0x2029)
        return 0;
    return length;
}

// The character that joins a game's name and its hash in the folder of a game that names none:
// one UserFolderName always replaces, so no game's text can name that folder.
constexpr char kUnnamedJoin = '@';

// SipHash-2-4 of the bytes under the 128-bit key.
uint64_t KeyedHash(const uint8_t key[16], const std::string &text) {
    const auto load = [](const uint8_t *bytes) {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = value << 8 | bytes[i];
        return value;
    };
    const auto rotate = [](uint64_t value, int by) { return value << by | value >> (64 - by); };
    const uint64_t k0 = load(key), k1 = load(key + 8);
    uint64_t v0 = k0 ^ 0x736f6d6570736575ull, v1 = k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = k0 ^ 0x6c7967656e657261ull, v3 = k1 ^ 0x7465646279746573ull;
    const auto round = [&] {
        v0 += v1; v1 = rotate(v1, 13); v1 ^= v0; v0 = rotate(v0, 32);
        v2 += v3; v3 = rotate(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotate(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotate(v1, 17); v1 ^= v2; v2 = rotate(v2, 32);
    };
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const size_t size = text.size();
    size_t at = 0;
    for (; size - at >= 8; at += 8) {
        const uint64_t m = load(bytes + at);
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    uint64_t last = static_cast<uint64_t>(size & 0xFF) << 56;
    for (size_t i = 0; at + i < size; ++i)
        last |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    v3 ^= last;
    round();
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i)
        round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// Reads the 16 bytes of a key file; false when it is no regular file of exactly that size.
bool ReadKey(const std::string &path, uint8_t key[16]) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct stat info;
    uint8_t extra;
    const bool read = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 16 &&
                      ::read(descriptor, key, 16) == 16 && ::read(descriptor, &extra, 1) == 0;
    close(descriptor);
    return read;
}

// The key of the engine's folder names, made once at random in the engine's config folder (mode
// 0600). A new key is written whole under a name of its own and then linked into place, so a
// second program that starts at the same moment reads the first one's key, never half of one. A
// key file that cannot be read is renamed aside with the time in its name. False when there is
// no key to be had (no config folder that can be written).
bool FolderKey(uint8_t key[16]) {
    const std::string folder = AppPreferences::EngineFolder();
    const std::string path = folder + "/folder.key";
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (ReadKey(path, key))
            return true;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0) {
            char stamp[32] = "";
            const std::time_t now = std::time(nullptr);
            std::tm parts;
            if (localtime_r(&now, &parts))
                std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
            const std::string aside = path + "." + stamp + ".bad";
            if (std::rename(path.c_str(), aside.c_str()) != 0)
                return false;
            const std::string line = "WARNING [FileSystem] The key file \"" + path +
                                     "\" cannot be read; it is kept as \"" + aside + "\" and a new one is made.";
            SystemLog::Write(SystemLog::kWarning, line.c_str());
        }
        // The engine's config folder is the owner's alone, as the preferences' writer makes it.
        OwnerFolder::MakeWithParents(folder);
        uint8_t made[16];
        size_t filled = 0;
        while (filled < sizeof made) {
            const ssize_t got = getrandom(made + filled, sizeof made - filled, 0);
            if (got < 0 && errno != EINTR)
                return false;
            if (got > 0)
                filled += static_cast<size_t>(got);
        }
        const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
        const int descriptor =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return false;
        const bool wrote = WriteWhole(descriptor, made, sizeof made);
        const bool closed = close(descriptor) == 0;
        const bool linked = wrote && closed && link(temporary.c_str(), path.c_str()) == 0;
        unlink(temporary.c_str());
        if (linked) {
            std::memcpy(key, made, sizeof made);
            return true;
        }
        if (!wrote || !closed || errno != EEXIST)
            return false;
        // Another program made it first: its key is read.
    }
    return false;
}

} // namespace

std::string UserFolderName(const std::string &name) {
    std::string safe;
    for (size_t at = 0; at < name.size();) {
        const size_t multiByte = KeptMultiByte(name, at);
        if (multiByte) {
            safe.append(name, at, multiByte);
            at += multiByte;
            continue;
        }
        if (SafeFolderCharacter(name[at]))
            safe += name[at];
        else if (safe.empty() || safe.back() != '_')
            safe += '_';
        ++at;
    }
    size_t begin = 0;
    while (begin < safe.size() && FolderNameEdge(safe[begin]))
        ++begin;
    size_t end = std::min(safe.size(), begin + kGameFolderMax);
    // Never half a character: the cut steps back over continuation bytes to a sequence's start.
    if (end < safe.size())
        while (end > begin && (static_cast<unsigned char>(safe[end]) & 0xC0) == 0x80)
            --end;
    while (end > begin && FolderNameEdge(safe[end - 1]))
        --end;
    return safe.substr(begin, end - begin);
}

namespace {

// A game that names no folder gets one of its own all the same: its data folder's name (the
// application's, for Name/Contents/Resources), kUnnamedJoin, and a keyed hash of that folder's
// path, so two such games never share one and no game's text names it.
std::string UnnamedGameFolder() {
    std::string folder = Bundle::ResourceFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Without a key (no config folder to keep one in) the hash is still one no text can name.
    uint8_t key[16] = {};
    if (!FolderKey(key))
        std::memset(key, 0, sizeof key);
    const uint64_t hash = KeyedHash(key, folder);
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
    char suffix[24];
    std::snprintf(suffix, sizeof(suffix), "%c%08x%08x", kUnnamedJoin, static_cast<unsigned>(hash >> 32),
                  static_cast<unsigned>(hash & 0xFFFFFFFFu));
    return (name.empty() ? std::string("game") : name) + suffix;
}

// A user folder as last worked out, and under which resource folder: its name comes from the game
// there (its string table, or its folder's path), so a resource folder set since (the data folder
// given later) works it out again.
struct KnownUserFolder {
    std::string path;
    uint32_t madeUnder = 0; // Bundle::ResourceFolderChanges() + 1; 0: not yet
};

const char *UserFolder(KnownUserFolder &known, const char *variable, const char *homeRelative, const char *key) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const uint32_t resourceFolder = Bundle::ResourceFolderChanges() + 1;
    if (known.madeUnder == resourceFolder)
        return known.path.c_str();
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
    known.path = path;
    known.madeUnder = resourceFolder;
    return known.path.c_str();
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
    static KnownUserFolder known;
    return UserFolder(known, "XDG_DATA_HOME", "/.local/share", "userDataPath");
}

const char *GetUserCachePath() {
    static KnownUserFolder known;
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
