// Packs the loose files of a data folder tree into a new resource archive "*.qvarch", through the
// engine's own archive writer: every file is stored under its lower-cased file name, its folder
// recorded relative to the data folder.
//
//   PackArchive ARCHIVE FOLDER
//
// Archives already in the folder and the output itself are left out. Files of the same name in
// different folders share one entry: the archive keeps the last in path order, so such a clash is
// reported.
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>

#include "Shared/Elements/FilenameUtils.h"
#include "core/ConsoleBase.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/QVArchive.h"

namespace {

bool EndsWithNoCase(const String &text, const char *suffix) {
    String lowered(text);
    String::ToLower(lowered);
    const std::string_view end(suffix);
    return lowered.size() >= end.size() && std::string_view(lowered).substr(lowered.size() - end.size()) == end;
}

// The console lines of a channel, oldest first, to stderr.
void ReportConsole(const ConsoleBase &console, const char *channel) {
    for (const TextBuffer::Line *line = console.mTextBuffer.FirstLine(); line;
         line = console.mTextBuffer.NextLine(line))
        if (line->mChannel && std::string_view(line->mChannel) == channel)
            std::fprintf(stderr, "%s\n", line->Text());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE FOLDER\n", argv[0]);
        return 2;
    }
    ConsoleBase console;
    gpConsole = &console;

    // Both paths are fixed before the folder scan moves the current folder.
    const String archivePath = FileSysBase::AbsolutePath(argv[1]);
    const String folderPath = FileSysBase::AbsolutePath(argv[2]);
    struct stat info;
    if (archivePath.empty() || folderPath.empty() || stat(SystemPath(folderPath.c_str()).c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "%s: no folder %s\n", argv[0], argv[2]);
        return 1;
    }

    FileSysBase fileSys;
    DirectoryWin32 home(folderPath, true);
    fileSys.AddDirectory(&home);
    fileSys.SetHomeDirectory(&home);

    Set<String> files;
    home.GetFileNames(files);
    QVArchive archive;
    archive.mPath = archivePath; // a new archive: nothing of an old one is carried over
    std::map<String, String> byName;
    int32_t queued = 0;
    for (const String &file : files) {
        if (String::IsEqualNoCase(file, archivePath) || EndsWithNoCase(file, ".qvarch") ||
            EndsWithNoCase(file, "\\qvarchive.temp"))
            continue;
        String name = String::GetFileName(file);
        String::ToLower(name);
        auto [entry, added] = byName.emplace(name, file);
        if (!added)
            std::fprintf(stderr, "%s: %s and %s share the name %s; the archive keeps the second\n", argv[0],
                         entry->second.c_str(), file.c_str(), name.c_str());
        archive.QueueFile(file, 0);
        ++queued;
    }

    if (!archive.AddQueuedFiles()) {
        ReportConsole(console, "FileSystem");
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("%s: %d files, %d bytes of data, into %s\n", argv[0], queued, archive.mDataSize, argv[1]);
    return 0;
}
