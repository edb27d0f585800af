#pragma once
// A resource archive "*.qvarch": many resource files in one, served read-only. Its index (folder
// names, then file names with the offset and size of each file's bytes) is read into memory
// once; every entry reads its slice of the archive through one shared data file.
//
// Format, all numbers 32-bit little-endian: folder count, folders {length, bytes}; file count,
// files {length, bytes, queue value, offset, size}; data start (the size of everything before
// the data); data size; the data. Offsets count from the data start.
#include <cstdint>

#include "core/Map.h"
#include "core/Set.h"
#include "resource/FileSys_Directory.h"

class QVArchive : public FileSys_Directory {
public:
    struct FileInfo {
        uint32_t mFirst = 0; // the writer's queue value: 0 when the bytes are stored here
        uint32_t mOffset = 0;
        uint32_t mSize = 0;
    };

    QVArchive();
    ~QVArchive() override;

    // Reads the index. An archive that cannot be opened, or whose index does not fit the file,
    // stays empty (the second with a console line); false then.
    bool Open(const String &path);
    // The writer: files to add, each with its queue value (0 stores its bytes).
    void QueueFile(const String &path, int32_t value);
    // Rewrites the archive with its present files and the queued ones; the old archive is replaced
    // only once the new one is complete. progress, when given, is called with 0..1.
    bool AddQueuedFiles(void (*progress)(float) = nullptr);

    String GetPath() override;
    FileSys_Directory *FindDirectory(const String &path) override;
    FileSys_Directory *FindFileDirectory(const String &name) override;
    bool CompleteName(String &name) override;
    bool IsWritable() override { return false; }
    bool ChangeTo() override;
    FileInterface *OpenFile(const String &name, int32_t mode) override;
    void Copy(const String &source, const String &target, SparseCopy::GoOn goOn = nullptr,
              void *context = nullptr) override;
    void Delete(const String &name) override;
    String FindFirstDirectory(const String &mask) override;
    String FindNextDirectory(const String &mask) override;
    String FindFirstFile(const String &mask) override;
    String FindNextFile(const String &mask) override;
    int32_t GetFileAccess(const String &name) override;
    int32_t SetFileAccess(const String &name, int32_t bits) override;
    void MakeFullPath(String &name) override;
    void GetFileNames(Set<String> &names) override;
    void Refresh() override;

    Map<String, int32_t> mQueue;
    String mPath;
    int32_t mDataStart = 0;
    int32_t mDataSize = 0;
    Set<String> mFolders;
    Map<String, FileInfo> mFiles;

private:
    bool ReadIndex(const String &path);
    void Empty();
    String NextMatch(const String &mask, bool foldKeys);
    void ReopenDataFile();

    Map<String, FileInfo>::iterator mSearch;
    FileInterface *mpDataFile = nullptr;
};
