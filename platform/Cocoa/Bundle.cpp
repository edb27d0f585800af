#include "platform/Cocoa/Bundle.h"

#include "platform/Cocoa/WarningTally.h"
#include "platform/Posix/OpenFileBeneath.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Bundle {
namespace {

// A string table as read: its entries, and why it could not be read (empty when it was).
struct Table {
    std::map<std::string, std::string> entries;
    std::string path;
    std::string failure;
};

std::mutex gBundleMutex;
std::string gResourceFolder;
std::atomic<uint32_t> gResourceFolderChanges{0};
std::map<std::string, Table> gTables;
// What is said about the tables goes through the warning tally, once a place a run (a table, its
// lines, a key), also when the tables are read again after the resource folder was set. The
// places all start with this.
constexpr const char *kStringTablePlaces = "string table\n";

// A warning's place and its line, written once the mutex is let go.
struct Warning {
    std::string place;
    std::string line;
};

std::string SystemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

// Reads the whole of the file name beneath the folder; false, with the reason, when it cannot be
// read. Only a regular file is read: a link out of the folder, a FIFO or a device is refused.
bool ReadWhole(const std::string &folder, const std::string &name, std::string &text, std::string &reason) {
    if (name.find('/') != std::string::npos) {
        reason = "its name holds a '/'";
        return false;
    }
    const int directory = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        reason = SystemReason(errno);
        return false;
    }
    const int fd = Posix::OpenFileBeneath(directory, name.c_str());
    const int openError = errno;
    ::close(directory);
    if (fd < 0) {
        reason = openError == EXDEV    ? "it is a link that leads out of the resource folder"
                 : openError == EINVAL ? "it is not a regular file"
                                       : SystemReason(openError);
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            reason = SystemReason(errno);
            ::close(fd);
            return false;
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Reads one quoted string starting at text[pos] == '"'; handles \" \\ \n \t escapes. A text may go on
// over several lines (they count in line); false when the text ends first.
bool ReadQuoted(const std::string &text, size_t &pos, std::string &out, uint32_t &line) {
    if (pos >= text.size() || text[pos] != '"')
        return false;
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        line += c == '\n';
        if (c == '\\' && pos + 1 < text.size()) {
            line += text[pos + 1] == '\n';
            char e = text[++pos];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += c;
        }
    }
    return false;
}

// Skips spaces on the line.
void SkipSpaces(const std::string &text, size_t &pos) {
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
}

// Skips spaces, line ends and comments ("/* ... */", which may span lines, and "// ..." to the
// line's end), counting lines; false at a comment that never ends.
bool SkipBlanks(const std::string &text, size_t &pos, uint32_t &line) {
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\n') {
            ++line;
            ++pos;
        } else if (IsSpace(c)) {
            ++pos;
        } else if (text.compare(pos, 2, "//") == 0) {
            pos = text.find('\n', pos);
            if (pos == std::string::npos)
                pos = text.size();
        } else if (text.compare(pos, 2, "/*") == 0) {
            const size_t close = text.find("*/", pos + 2);
            if (close == std::string::npos)
                return false;
            for (size_t i = pos; i < close; ++i)
                line += text[i] == '\n';
            pos = close + 2;
        } else {
            return true;
        }
    }
    return true;
}

// The table's entries, one a line or more: "key" = "value"; (the semicolon may be left out), and
// comments. A line that holds anything else is left out, and its number kept in badLines.
void ParseTable(const std::string &text, std::map<std::string, std::string> &entries,
                std::vector<uint32_t> &badLines) {
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    uint32_t line = 1;
    for (;;) {
        if (!SkipBlanks(text, pos, line)) {
            badLines.push_back(line);
            return;
        }
        if (pos >= text.size())
            return;
        std::string key, value;
        const size_t entryStart = pos;
        const uint32_t entryLine = line;
        bool read = ReadQuoted(text, pos, key, line);
        if (read) {
            SkipSpaces(text, pos);
            read = pos < text.size() && text[pos] == '=';
        }
        if (read) {
            SkipSpaces(text, ++pos);
            read = ReadQuoted(text, pos, value, line);
        }
        if (read) {
            SkipSpaces(text, pos);
            if (pos < text.size() && text[pos] == ';')
                ++pos;
            entries[key] = std::move(value);
            continue;
        }
        // The rest of the entry's first line is left out (a text that never ends takes no more).
        badLines.push_back(entryLine);
        line = entryLine;
        pos = text.find('\n', entryStart);
        if (pos == std::string::npos)
            return;
    }
}

// Reads the table; the lines it cannot read are named here, once a run (the caller holds the mutex
// and writes the lines it is handed after letting go of it).
Table LoadTable(const std::string &folder, const std::string &name, std::vector<Warning> &lines) {
    Table table;
    table.path = folder + "/" + name + ".strings";
    std::string text;
    if (!ReadWhole(folder, name + ".strings", text, table.failure))
        return table;
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
        table.failure = "it is UTF-16 text; string tables are read as UTF-8";
        return table;
    }
    std::vector<uint32_t> badLines;
    ParseTable(text, table.entries, badLines);
    std::string place = kStringTablePlaces + ("lines\n" + table.path);
    if (!badLines.empty() && WarningTally::Count(place, {})) {
        std::string line = "WARNING [Bundle] Line " + std::to_string(badLines.front()) +
                           " of the string table \"" + table.path + "\" cannot be read";
        if (badLines.size() > 1)
            line += ", nor " + std::to_string(badLines.size() - 1) + " more";
        line += " (an entry reads \"key\" = \"value\";): ";
        line += badLines.size() > 1 ? "they are left out" : "it is left out";
        lines.push_back({std::move(place), std::move(line)});
    }
    return table;
}

// A key shown by its own name: the table that cannot be read (once, for all its keys: the first is
// named, the others counted as its other values), or the key the table does not hold. The caller
// holds the mutex.
void NameShownKey(const Table &table, const std::string &key, std::vector<Warning> &lines) {
    if (!table.failure.empty()) {
        std::string place = kStringTablePlaces + ("unread\n" + table.path);
        if (WarningTally::Count(place, key))
            lines.push_back({std::move(place), "WARNING [Bundle] The string table \"" + table.path +
                                                   "\" cannot be read (" + table.failure + "): \"" + key +
                                                   "\" and its other texts show as their keys"});
    } else {
        std::string place = kStringTablePlaces + ("key\n" + table.path + "\n" + key);
        if (WarningTally::Count(place, {}))
            lines.push_back({std::move(place), "WARNING [Bundle] The string table \"" + table.path + "\" holds no \"" +
                                                   key + "\": the text shows as its key"});
    }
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
    // A fallback of its own makes the lookup a probe for an optional text: its absence is no mistake.
    const bool probe = !fallback.empty() && fallback != key;
    std::vector<Warning> lines;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(gBundleMutex);
        auto it = gTables.find(table);
        if (it == gTables.end())
            it = gTables.emplace(table, LoadTable(folder, table, lines)).first;
        const Table &read = it->second;
        auto entry = read.entries.find(key);
        if (entry != read.entries.end()) {
            text = entry->second;
        } else {
            text = fallback.empty() ? key : fallback;
            if (!probe)
                NameShownKey(read, key, lines);
        }
    }
    for (const Warning &warning : lines)
        WarningTally::WriteFirst(warning.place, warning.line.c_str());
    return text;
}

void ResetLocalizedStrings() {
    std::lock_guard<std::mutex> lock(gBundleMutex);
    gTables.clear();
    WarningTally::Forget(kStringTablePlaces);
}

} // namespace Bundle
