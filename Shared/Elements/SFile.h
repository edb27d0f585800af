#pragma once
// A stream over a stdio file.
#include "Shared/Elements/SStream.h"

#include <cstdio>

namespace Tovik {

class SFile : public SStream {
public:
    SFile() = default;
    ~SFile() override;

    // Mode 'r' reads, 'w' writes (truncating), 'a' appends. Raises badParameter for any other mode and
    // openFailure when the file cannot be opened. The path is an engine path ('\' separators allowed,
    // found on disk without regard to case). A file read lies beneath the game's folders
    // (GameFolderRead): one that leads out of them is refused as one that cannot be opened.
    void Open(const char *path, char mode);
    // The same after passing the path through LocalizedPath.
    void OpenLocalized(const char *path, char mode);
    void Close();
    bool IsOpen() const { return mFile != nullptr; }

    // Each raises noStream when no file is open.
    int32_t Read(void *buffer, int32_t count, int32_t *done) override;
    int32_t Write(const void *data, int32_t count, int32_t *done) override;
    int32_t GetLength() override;
    int32_t Tell() override;
    int32_t Seek(int32_t offset, bool fromStart) override;

private:
    std::FILE *mFile = nullptr;
};

} // namespace Tovik
