#pragma once
// A stream that wraps another and transforms what passes through. It owns the inner stream. The inner
// stream starts with a 4-byte header that GetLength leaves out.
#include "Shared/Elements/SStream.h"

#include <cstdint>

namespace Tovik {

class SStreamConverter : public SStream {
public:
    SStreamConverter() = default;
    ~SStreamConverter() override;

    // Each raises noStream without an inner stream.
    int32_t GetLength() override;
    // Takes ownership of the inner stream and its direction, then writes or reads past the header.
    virtual void Attach(SStream *inner);
    // Skips the 4 header bytes (not checked).
    virtual void ReadHeader();
    virtual void WriteHeader();

protected:
    // Makes the scratch buffer hold at least count bytes; raises outOfMemory.
    void GrowScratch(int32_t count);

    SStream *mInner = nullptr;
    uint8_t *mScratch = nullptr;
    int32_t mScratchSize = -1;
};

} // namespace Tovik
