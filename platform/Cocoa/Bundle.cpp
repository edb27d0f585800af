#include "platform/Cocoa/Bundle.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace Bundle {
namespace {

std::mutex gBundleMutex;
std::string gResourceFolder;
std::atomic<uint32_t> gResourceFolderChanges{0};
std::map<std::string, std::map<std::string, std::string>> gTables;

// Reads one quoted string starting at text[pos] == '"'; handles \" \\ \n \t escapes.
bool ReadQuoted(const std::string &text, size_t &pos, std::string &out) {
    if (pos >= text.size() || text[pos] != '"')
        return false;
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\' && pos + 1 < text.size()) {
            char e = text[++pos];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += c;
        }
    }
    return false;
}

std::map<std::string, std::string> LoadTable(const std::string &folder, const std::string &table) {
    std::map<std::string, std::string> entries;
    std::ifstream in(folder + "/" + table + ".strings");
    if (!in)
        return entries;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    size_t pos = 0;
    while ((pos = text.find('"', pos)) != std::string::npos) {
        std::string key, value;
        if (!ReadQuoted(text, pos, key))
            break;
        size_t eq = text.find_first_not_of(" \t\r\n", pos);
        if (eq == std::string::npos || text[eq] != '=')
            continue;
        pos = text.find_first_not_of(" \t\r\n", eq + 1);
        if (pos == std::string::npos || !ReadQuoted(text, pos, value))
            break;
        entries[key] = value;
    }
    return entries;
}

} // namespace

std::string ProgramFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::string ResourceFolder() {
    {
        std::lock_guard<std::mutex> lock(gBundleMutex);
        if (!gResourceFolder.empty())
            return gResourceFolder;
    }
    return ProgramFolder() + "/../Resources";
}

void SetResourceFolder(const std::string &path) {
    // A relative folder is taken from the working folder of now: the game later makes the resource
    // folder its working folder, after which the same words would name another place.
    std::string folder = path;
    if (!folder.empty() && folder[0] != '/') {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
        if (!error)
            folder = absolute.lexically_normal().string();
    }
    std::lock_guard<std::mutex> lock(gBundleMutex);
    gResourceFolder = std::move(folder);
    gTables.clear();
    gResourceFolderChanges.fetch_add(1, std::memory_order_release);
}

uint32_t ResourceFolderChanges() {
    return gResourceFolderChanges.load(std::memory_order_acquire);
}

std::string LocalizedString(const std::string &table, const std::string &key, const std::string &fallback) {
    const std::string folder = ResourceFolder();
    std::lock_guard<std::mutex> lock(gBundleMutex);
    auto it = gTables.find(table);
    if (it == gTables.end())
        it = gTables.emplace(table, LoadTable(folder, table)).first;
    auto entry = it->second.find(key);
    if (entry != it->second.end())
        return entry->second;
    return fallback.empty() ? key : fallback;
}

void ResetLocalizedStrings() {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    gTables.clear();
}

} // namespace Bundle
