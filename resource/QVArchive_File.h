#pragma once
// One resource inside an archive, read through the archive's shared data file: each read first
// positions that file, so several entries of one archive can be read in any interleaving. The
// entry must not outlive its archive.
#include <cstdint>

#include "meta/FileInterface.h"

class QVArchive_File : public FileInterface {
public:
    // start: where the resource's bytes begin in the archive file.
    QVArchive_File(const String &name, FileInterface *dataFile, int32_t start, int32_t size);

    void Close() override;
    // The position stays within [0, size]; mode 2 counts the offset from the end, as on disk.
    bool Seek(int32_t offset, int32_t mode) override;
    int32_t Tell() override;
    int32_t Read(void *buffer, int32_t count) override;
    // Entries are read-only: nothing is written.
    int32_t Write(const void *data, int32_t count) override;
    String GetName() override;

    int32_t mStart;
    int32_t mSize;
    int32_t mPosition = 0;
    String mName;
    FileInterface *mpDataFile; // borrowed from the archive
};
