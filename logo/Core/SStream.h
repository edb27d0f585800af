#pragma once
// The logo library's byte streams. The base offers nothing: each operation raises notSupported.
// Positions are byte offsets from the start.
#include <cstdint>
#include <string>

namespace Tovik {

class SStream {
public:
    virtual ~SStream() = default;
    // Reads up to size bytes; the count read goes to *count too.
    virtual uint32_t Read(void *buffer, uint32_t size, uint32_t *count);
    virtual int32_t GetLength();
    virtual int32_t Tell();
    // Relative to the current position unless fromStart is set.
    virtual void Seek(int32_t offset, bool fromStart);

    // Reads the rest of the current line, its "\n" included, and leaves the stream behind it. When
    // no "\n" comes before the end, the length is 0 and the stream stays where it was. The text
    // lives in the stream until its next ReadLine.
    const char *ReadLine(int32_t *length = nullptr);

    // Formatted reading with the C library's rules from the stream's bytes; the number of items
    // assigned, or -1 when the input ends before the first.
    static int32_t ScanFormat(SStream *stream, const char *format, ...);

private:
    std::string mLine;
};

} // namespace Tovik
