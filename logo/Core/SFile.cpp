/*
 * Implements the stream operations on a stdio FILE that the object owns and closes. Open must
 * succeed before the other operations, which otherwise raise osExcept through RequireOpen. Offsets
 * and lengths are 32-bit here, so larger values are held at INT32_MAX.
 */
#include "logo/Core/SFile.h"

#include "logo/Core/ReadBeneath.h"
#include "logo/Core/osExcept.h"

#include <climits>
#include <cstring>

namespace Tovik {

SFile::~SFile() {
    if (mFile)
        std::fclose(mFile);
}

bool SFile::Open(const char *path, const char *mode) {
    if (mFile)
        std::fclose(mFile);
    // A read is confined to the file's own folder; a write goes where the path says.
    const bool reads = mode && mode[0] == 'r' && !std::strchr(mode, '+');
    // After a failed Open the object holds no stream, since the earlier one is already closed.
    mFile = reads ? OpenBeneathItsFolder(path, mode) : std::fopen(path, mode);
    return mFile != nullptr;
}

void SFile::RequireOpen() const {
    if (!mFile)
        throw osExcept("no stream", 0, __FILE__, __LINE__);
}

uint32_t SFile::Read(void *buffer, uint32_t size, uint32_t *count) {
    RequireOpen();
    // A count below size means the end of the file or a read error; the two are not told apart.
    const uint32_t read = static_cast<uint32_t>(std::fread(buffer, 1, size, mFile));
    if (count)
        *count = read;
    return read;
}

int32_t SFile::GetLength() {
    RequireOpen();
    const off_t position = ftello(mFile);
    fseeko(mFile, 0, SEEK_END);
    const off_t length = ftello(mFile);
    // Measuring moves the position to the end, so it is put back for the next Read.
    fseeko(mFile, position, SEEK_SET);
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

int32_t SFile::Tell() {
    RequireOpen();
    const off_t position = ftello(mFile);
    return position > INT32_MAX ? INT32_MAX : static_cast<int32_t>(position);
}

void SFile::Seek(int32_t offset, bool fromStart) {
    RequireOpen();
    fseeko(mFile, offset, fromStart ? SEEK_SET : SEEK_CUR);
}

SStream *OpenFileStream(const char *path, char mode) {
    const char *stdioMode = mode == 'r' ? "r" : mode == 'w' ? "w" : mode == 'a' ? "a" : nullptr;
    if (!stdioMode)
        throw osExcept("bad parameter", 0, __FILE__, __LINE__);
    SFile *file = new SFile;
    if (!file->Open(path, stdioMode)) {
        // The exception leaves the caller no pointer, so the object is freed first.
        delete file;
        throw osExcept("cannot open file", 0, __FILE__, __LINE__);
    }
    return file;
}

} // namespace Tovik
