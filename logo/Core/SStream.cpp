/*
 * Supplies the raising defaults and two services built on the virtual operations. ReadLine needs a
 * stream with Read, Tell and Seek; ScanFormat hands the stream to the scan engine through a
 * callback, which uses Read and a Seek one byte back.
 */
#include "logo/Core/SStream.h"

#include "logo/Core/LogChannel.h"
#include "logo/Core/StreamScan.h"
#include "logo/Core/osExcept.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Tovik {

uint32_t SStream::Read(void *, uint32_t, uint32_t *) {
    throw notSupported(__FILE__, __LINE__);
}

int32_t SStream::GetLength() {
    throw notSupported(__FILE__, __LINE__);
}

int32_t SStream::Tell() {
    throw notSupported(__FILE__, __LINE__);
}

void SStream::Seek(int32_t, bool) {
    throw notSupported(__FILE__, __LINE__);
}

const char *SStream::ReadLine(int32_t *length) {
    mLine.clear();
    const int32_t start = Tell();
    char c = 0;
    uint32_t count = 0;
    bool ended = false;
    // Byte by byte, so that the stream stops right behind the "\n". On "ab\ncd" the first call
    // returns "ab\n" with length 3; the second finds no "\n", returns an empty text and seeks back
    // to offset 3.
    while (Read(&c, 1, &count) == 1) {
        mLine.push_back(c);
        if (c == '\n') {
            ended = true;
            break;
        }
    }
    if (!ended) {
        mLine.clear();
        Seek(start, true);
    }
    if (length)
        *length = static_cast<int32_t>(mLine.size());
    return mLine.c_str();
}

int32_t SStream::ScanFormat(SStream *stream, const char *format, ...) {
    // The format is widened to 4-byte characters, each byte sign-extended, for the input engine.
    const size_t n = std::strlen(format) + 1;
    std::unique_ptr<int32_t, decltype(&std::free)> buffer(static_cast<int32_t *>(std::malloc(n * sizeof(int32_t))),
                                                          &std::free);
    int32_t *wide = buffer.get();
    if (!wide) {
        LogChannel("SStream").Error("no memory to scan \"%.40s\"", format);
        return -1;
    }
    // n includes the terminator, so the engine finds its closing 0.
    for (size_t i = 0; i < n; ++i)
        wide[i] = static_cast<signed char>(format[i]);
    StreamScanState state{stream, 0};
    va_list arguments;
    va_start(arguments, format);
    int32_t result = -1;
    // A stream may raise during the scan; va_end has to run on that way out too, before the
    // exception goes on.
    try {
        result = ScanFormattedInput(wide, arguments, StreamScanCallback, &state);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
    return result;
}

} // namespace Tovik
