/*
 * Implements the byte stream over one stdio file that the object owns. Open turns the mode letter
 * into a stdio mode and replaces the file held before, OpenLocalized goes through Open, and the
 * destructor closes what is left. Reading, writing and positioning need an open file and throw
 * noStream otherwise.
 */
#include "Shared/Elements/SFile.h"

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/GameFolderRead.h"
#include "Shared/Elements/TovikExceptions.h"

#include <string>

namespace Tovik {

SFile::~SFile() {
    Close();
}

void SFile::Open(const char *path, char mode) {
    const char *stdioMode = mode == 'r' ? "rb" : mode == 'w' ? "wb" : mode == 'a' ? "ab" : nullptr;
    if (!stdioMode)
        throw badParameter();
    // A bad mode has thrown by now with the old file still open; from here on, a null path or a
    // failed open leaves the stream closed.
    Close();
    if (!path)
        throw openFailure();
    // A read names a file of the game's (a program file): it is read only beneath its folders.
    mFile = mode == 'r' ? ConfinedOpen::Stream(GameFolderRead::Open(path), stdioMode)
                        : std::fopen(SystemPath(path).c_str(), stdioMode);
    if (!mFile)
        throw openFailure();
    mWritable = mode != 'r';
}

void SFile::OpenLocalized(const char *path, char mode) {
    // Copied out of the shared path buffer, which the opening converts into again.
    const std::string localized = path ? LocalizedPath(path) : "";
    Open(path ? localized.c_str() : nullptr, mode);
}

void SFile::Close() {
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
}

int32_t SFile::Read(void *buffer, int32_t count, int32_t *done) {
    if (!mFile)
        throw noStream();
    // A null buffer or a count of zero or less moves nothing and gives 0, which also keeps a
    // negative count from turning into a huge size_t.
    const int32_t n = count > 0 && buffer
                          ? static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), mFile))
                          : 0;
    if (done)
        *done = n;
    return n;
}

int32_t SFile::Write(const void *data, int32_t count, int32_t *done) {
    if (!mFile)
        throw noStream();
    const int32_t n =
        count > 0 && data ? static_cast<int32_t>(std::fwrite(data, 1, static_cast<size_t>(count), mFile)) : 0;
    if (done)
        *done = n;
    return n;
}

int32_t SFile::GetLength() {
    if (!mFile)
        throw noStream();
    const long position = std::ftell(mFile);
    // stdio has no length call, so the end is sought and the saved position restored afterwards.
    std::fseek(mFile, 0, SEEK_END);
    const long length = std::ftell(mFile);
    std::fseek(mFile, position, SEEK_SET);
    return static_cast<int32_t>(length);
}

int32_t SFile::Tell() {
    if (!mFile)
        throw noStream();
    return static_cast<int32_t>(std::ftell(mFile));
}

int32_t SFile::Seek(int32_t offset, bool fromStart) {
    if (!mFile)
        throw noStream();
    return std::fseek(mFile, offset, fromStart ? SEEK_SET : SEEK_CUR);
}

} // namespace Tovik
