#pragma once
// Small helpers for the file system tests: engine paths of scratch files, archives written byte by
// byte, reading a file through the engine, and the console lines of one channel.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/ConsoleTestSupport.h"
#include "core/String.h"
#include "meta/FileInterface.h"
#include "tests/support/ScratchFolder.h"

namespace fsfix {

// The engine form of a path: '\' separators, and a trailing '\' for a folder.
inline String EnginePath(const std::filesystem::path &path, bool folder = false) {
    String text(path.string().c_str());
    String::ForwardSlashesToBackslashes(text);
    if (folder && (text.empty() || text.back() != '\\'))
        text += '\\';
    return text;
}

inline void PutNumber(std::string &bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
}

inline void PutName(std::string &bytes, const std::string &name) {
    PutNumber(bytes, static_cast<uint32_t>(name.size()));
    bytes += name;
}

struct ArchiveEntry {
    std::string name;
    uint32_t offset;
    uint32_t size;
};

// An archive written by hand: header, then the data block. dataStart overrides the true one.
inline std::string ArchiveBytes(const std::vector<std::string> &folders, const std::vector<ArchiveEntry> &files,
                                const std::string &data, int64_t dataStart = -1) {
    std::string bytes;
    PutNumber(bytes, static_cast<uint32_t>(folders.size()));
    for (const std::string &folder : folders)
        PutName(bytes, folder);
    PutNumber(bytes, static_cast<uint32_t>(files.size()));
    for (const ArchiveEntry &file : files) {
        PutName(bytes, file.name);
        PutNumber(bytes, 0);
        PutNumber(bytes, file.offset);
        PutNumber(bytes, file.size);
    }
    PutNumber(bytes, static_cast<uint32_t>(dataStart >= 0 ? dataStart : static_cast<int64_t>(bytes.size() + 8)));
    PutNumber(bytes, static_cast<uint32_t>(data.size()));
    return bytes + data;
}

// An archive holding the given (name, contents) pairs, stored one after another.
inline std::string ArchiveOf(const std::vector<std::pair<std::string, std::string>> &files) {
    std::vector<ArchiveEntry> entries;
    std::string data;
    for (const auto &[name, contents] : files) {
        entries.push_back({name, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(contents.size())});
        data += contents;
    }
    return ArchiveBytes({}, entries, data);
}

// Everything a file reads from its position on, in small steps; the file is closed.
inline std::string ReadAll(FileInterface *file) {
    std::string text;
    if (!file)
        return "<null>";
    char block[3];
    for (int32_t got; (got = file->Read(block, sizeof(block))) > 0;)
        text.append(block, static_cast<size_t>(got));
    file->Close();
    return text;
}

// The finished console lines written on a channel (null: no channel).
inline std::vector<String> ChannelLines(const TestConsole &console, const char *channel) {
    std::vector<String> lines;
    for (const TextBuffer::Line *line = console.mTextBuffer.FirstLine(); line;
         line = console.mTextBuffer.NextLine(line)) {
        const bool match = channel ? (line->mChannel && std::strcmp(line->mChannel, channel) == 0) : !line->mChannel;
        if (match)
            lines.emplace_back(line->Text());
    }
    return lines;
}

} // namespace fsfix
