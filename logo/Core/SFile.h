#pragma once
// The stdio file stream, and the opening of files as streams.
#include "logo/Core/SStream.h"

#include <cstdio>

namespace Tovik {

class SFile : public SStream {
public:
    SFile() = default;
    ~SFile() override;
    SFile(const SFile &) = delete;
    SFile &operator=(const SFile &) = delete;

    // Opens the path unchanged with the stdio mode; false when it does not open.
    bool Open(const char *path, const char *mode);
    uint32_t Read(void *buffer, uint32_t size, uint32_t *count) override;
    int32_t GetLength() override;
    int32_t Tell() override;
    void Seek(int32_t offset, bool fromStart) override;

private:
    void RequireOpen() const;

    FILE *mFile = nullptr;
};

// A new stream on the path (no lookup), which the caller deletes; mode 'r', 'w' or 'a'. Raises
// osExcept when the mode is another or the file does not open.
SStream *OpenFileStream(const char *path, char mode);

} // namespace Tovik
