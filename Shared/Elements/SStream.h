#pragma once
// The porting base's byte stream. The base class implements nothing: every operation raises
// Tovik::notSupported. Failures are raised as the porting layer's exceptions.
#include <cstdint>

namespace Tovik {

class SStream {
public:
    SStream() = default;
    SStream(const SStream &) = delete;
    SStream &operator=(const SStream &) = delete;
    virtual ~SStream();

    // Read and Write store the bytes moved in the out count (when given) and return it.
    virtual int32_t Read(void *buffer, int32_t count, int32_t *done);
    virtual int32_t Write(const void *data, int32_t count, int32_t *done);
    virtual int32_t GetLength();
    virtual int32_t Tell();
    // From the start when fromStart is set, else from the current position; 0 on success.
    virtual int32_t Seek(int32_t offset, bool fromStart);

    bool IsWritable() const { return mWritable; }

    // Text conveniences for streams that can seek. ReadLine reads a line up to and including its '\n'
    // or, in token mode, up to the end of the first run of non-space characters; ReadUntil reads up to
    // and including the delimiter. The text is returned in the stream's line buffer (valid until the
    // next call) and the stream is left just after it; null when nothing is left.
    const char *ReadLine(bool tokenMode);
    const char *ReadUntil(const char *delimiter);

protected:
    bool mWritable = false;

private:
    // Reads ahead in steps of 20 bytes until end(text, length) answers the length to return (or 0).
    template <class End> const char *ReadAhead(End end);

    char *mLineBuffer = nullptr;
    int32_t mLineBufferSize = 0;
};

} // namespace Tovik
