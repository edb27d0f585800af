// Fuzz target: a resource archive's index, then every file it serves read back through it.
#include <vector>

#include "meta/FileInterface.h"
#include "resource/QVArchive.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    const String path = fuzz::WriteInput("input.qvarch", data, size);
    QVArchive archive;
    if (!archive.Open(path))
        return 0;
    // Copying the names first means the loop below doesn't walk mFiles while OpenFile works on the
    // archive.
    std::vector<String> names;
    for (const auto &entry : archive.mFiles)
        names.push_back(entry.first);
    char buffer[256];
    for (const String &name : names) {
        FileInterface *file = archive.OpenFile(name, FileInterface::kModeRead);
        if (!file)
            continue;
        // Stops on zero or a negative count, so a failed read ends the loop too.
        while (file->Read(buffer, sizeof buffer) > 0) {
        }
        // At the end, Tell gives the length: a 1000-byte file is read again from offset 500.
        if (file->Seek(0, FileInterface::kSeekEnd) && file->Seek(file->Tell() / 2, FileInterface::kSeekBegin))
            file->Read(buffer, sizeof buffer);
        // For an empty file this asks for a position before the start.
        file->Seek(-1, FileInterface::kSeekCurrent);
        file->Close();
    }
    for (const String &folder : archive.mFolders)
        archive.FindDirectory(folder);
    int32_t listed = 0;
    // The count bounds a listing that never returns an empty name: three files allow four passes.
    for (String name = archive.FindFirstFile("*"); !name.empty() && listed <= static_cast<int32_t>(names.size());
         name = archive.FindNextFile("*"))
        ++listed;
    archive.FindFirstDirectory("*");
    return 0;
}
